// A run split into parts on disk: part I of P works in DIR/part-I-of-P/,
// with its own result files, its own working directory and, once its result
// files are complete, a completion record saying what it ran and found.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/result_files.h"
#include "generation/form_version.h"
#include "generation/run_parameters.h"

namespace tessera {

inline constexpr const char* kCompletionRecordName = "part-complete";

// "part-3-of-64": the layout of earlier programs, which ran every part as a
// search of its own; a directory holding one is no run of units.
std::string partDirectoryName(int part, int parts);

// A split run in DIR: the top of the search in DIR/top/, the unit U below
// one code of the split dimension in DIR/units/U/.
inline constexpr const char* kTopDirectoryName = "top";
inline constexpr const char* kUnitsDirectoryName = "units";
std::filesystem::path topDirectory(const std::filesystem::path& directory);
std::filesystem::path unitDirectory(const std::filesystem::path& directory, int unit);

inline constexpr int kTopOfRun = -1;

struct PromisedFile {
  std::int64_t size = -1;
  std::string sha256;
};

struct PartRecord {
  RunParameters parameters;  // the block the search ran with
  int parts = 0;
  int part = 0;
  int requestedSplit = 0;                       // as asked for; 0: chosen by the top
  int splitDimension = 0;                       // as used
  std::vector<std::int64_t> codesPerDimension;  // [0] all, [m] dimension m = 1..k
  std::int64_t fullDimensionCodes = 0;
  std::vector<LengthCount> lengthTable;
  double seconds = 0;  // processor time of the part
  // The canonical forms of the program that ran the part
  // (kCanonicalFormVersion); 0 in records of programs that wrote none.
  int canonicalForms = kCanonicalFormVersion;
  // What the part's result files held when it completed: main, h, length
  // table. Records of programs before these lines have none (size -1).
  PromisedFile mainFile, hFile, tableFile;
  // The top of the run (-1), or the unit below one code of the split
  // dimension that the record completes (unit_table.h).
  int unit = kTopOfRun;
  // The top's table of units; none (size -1) in a unit's record.
  PromisedFile unitsFile;
  // The record's own text matched its checksum line when it was read; false
  // for a record without one, or one edited after it was written.
  bool intact = true;
};

// Closes `text` with the line "<key>DIGEST", DIGEST the SHA-256 of the text
// before it, as a record and the run's summary end.
void appendChecksumLine(std::string& text, const std::string& key);
// Where the last line "<key>DIGEST" starts when DIGEST is that of the text
// before it, else npos.
std::size_t checksumLineAt(const std::string& text, const std::string& key);

// The record's text, closed by a checksum of itself.
std::string formatPartRecord(const PartRecord& record);
// Empty when `text` is one whole record (then stored in `record`), else why not.
std::string parsePartRecord(const std::string& text, PartRecord& record);

// Takes the sizes and digests of the part's complete result files into the
// record. Empty, or why a file could not be read.
std::string recordResultFiles(const std::filesystem::path& partDirectory, PartRecord& record);

// Writes `text` into `path` through a new file beside it, synced and renamed
// onto it (records/replaced_file.h): a reader sees the whole text or none.
// Empty, or why not.
std::string writeWhole(const std::filesystem::path& path, const std::string& text);

// Writes the record through a temporary file renamed onto its name, so that
// it is either whole or absent. Empty, or why it could not be written.
std::string writePartRecord(const std::filesystem::path& partDirectory, const PartRecord& record);

enum class RecordRead { absent, unreadable, read };
RecordRead readPartRecord(const std::filesystem::path& partDirectory, PartRecord& record,
                          std::string& reason);

// The first thing that makes the runs of two records different runs, from
// the side of `mine` ("k 13, not 12", "split into 8 parts, not 64"), or
// empty. The part and the split dimension are left to the caller.
std::string runDifference(const PartRecord& mine, const PartRecord& theirs);

struct FoundPart {
  int part = 0;
  int parts = 0;
  std::filesystem::path path;
};
// The part directories of `directory`, ordered by number of parts, then part.
std::vector<FoundPart> findPartDirectories(const std::filesystem::path& directory);

}  // namespace tessera
