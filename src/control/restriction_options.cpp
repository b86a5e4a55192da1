/*
 * Binds the run restriction options to a RestrictionOptions struct on a CLI11 command. requestWith
 * then copies those values, together with a shape n, k, d, q, into a ClassificationRequest. The
 * options are bound by reference, so the struct must outlive parsing.
 */
#include "control/restriction_options.h"

namespace tessera {

void addRestrictionOptions(CLI::App& command, RestrictionOptions& options) {
  command.add_option("--dw", options.dw, "every weight is divisible by W")->type_name("W");
  command.add_flag("--self-orthogonal", options.selfOrthogonal,
                   "only self-orthogonal codes (Euclidean for q = 2, 3; Hermitian for q = 4)");
  command
      .add_option("--dual-distance", options.dualDistance,
                  "the dual code has minimum distance at least B")
      ->type_name("B");
  // The delimiter splits one argument, such as "4,8,12", into three weights.
  command.add_option("--weights", options.weights, "the allowed nonzero weights")
      ->delimiter(',')
      ->type_name("W1,W2,...");
  command
      .add_option("--max-proportional", options.maxProportional,
                  "most equal columns of the redundancy part (the identity columns of the "
                  "generator matrix [A | I] are not counted) when the codes of dimension 2, "
                  "3, ... are extended")
      ->delimiter(',')
      ->type_name("M2,M3,...");
  // The parser rejects any value other than linear or semilinear.
  command
      .add_option(
          "--equivalence", options.equivalence,
          "GF(4) classes: semilinear (with x -> x^2, the default) or linear (monomial maps)")
      ->check(CLI::IsMember({"linear", "semilinear"}))
      ->type_name("linear|semilinear");
}

ClassificationRequest requestWith(int n, int k, int d, int q, const RestrictionOptions& options) {
  ClassificationRequest request;
  request.n = n;
  request.k = k;
  request.d = d;
  request.q = q;
  request.dw = options.dw;
  request.selfOrthogonal = options.selfOrthogonal;
  request.dualDistance = options.dualDistance;
  request.allowedWeights = options.weights;
  request.maxProportional = options.maxProportional;
  // Only the exact string "linear" selects linear equivalence; "semilinear" or the empty default
  // gives false.
  request.linearEquivalence = options.equivalence == "linear";
  return request;
}

}  // namespace tessera
