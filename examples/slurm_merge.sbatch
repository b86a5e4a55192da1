#!/bin/sh
# The merge job of a split run on Slurm: queued by examples/slurm_submit.sh with
# --dependency=afterok on the array job, so it starts only when every part has
# completed. It writes DIR/n_k_d.q, its h file and its length table, and the
# RES line into its output file; with a part missing or incomplete it names
# each such part and exits 1.
#
#SBATCH --job-name=tessera-merge
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --mem=2G
#SBATCH --time=01:00:00
#SBATCH --output=tessera-merge-%j.out
set -eu
"${TESSERA:-tessera}" status "$1" || true
exec "${TESSERA:-tessera}" merge "$1"
