/*
 * Builds the text of the progress line and of the closing wall-time line from a ProgressFigures
 * snapshot. progressLine joins the label, the accepted count for each dimension 1..k, the elapsed
 * time through duration, a rate in codes per second and, once a share of the search is known, an
 * estimate of the time left.
 */
#include "control/progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tessera {

namespace {

constexpr int kSecondsPerMinute = 60;
constexpr int kSecondsPerHour = 3600;
constexpr double kPercent = 100;

template <typename... Numbers>
std::string formatted(const char* format, Numbers... numbers) {
  // Output longer than 95 characters is cut short by snprintf, which also always ends the buffer
  // with a terminating zero.
  char text[96];
  std::snprintf(text, sizeof text, format, numbers...);
  return text;
}

std::int64_t totalAccepted(const std::vector<std::int64_t>& perDimension) {
  std::int64_t total = 0;
  // Index 0 is skipped, matching the unused slot of acceptedPerDimension.
  for (std::size_t m = 1; m < perDimension.size(); ++m) total += perDimension[m];
  return total;
}

}  // namespace

std::string duration(double seconds) {
  // Negative seconds are clamped to 0 before rounding. For example, 125 s fails the first test and
  // gives "2 min 05 s"; 7300 s gives "2 h 01 min", since 7300 / 3600 = 2 and 100 s are left, which
  // is 1 min.
  const auto whole = static_cast<long long>(std::llround(std::max(seconds, 0.0)));
  if (whole < 2 * kSecondsPerMinute) return formatted("%lld s", whole);
  if (whole < 2 * kSecondsPerHour)
    return formatted("%lld min %02lld s", whole / kSecondsPerMinute, whole % kSecondsPerMinute);
  return formatted("%lld h %02lld min", whole / kSecondsPerHour,
                   whole % kSecondsPerHour / kSecondsPerMinute);
}

std::string progressLine(const ProgressFigures& figures) {
  // An empty vector gives k = 0, so the line reads "codes by dimension 1..0:" with no counts.
  const std::size_t k =
      figures.acceptedPerDimension.empty() ? 0 : figures.acceptedPerDimension.size() - 1;
  std::string line = figures.label;
  if (figures.choosingSplit) line += "choosing the split dimension: ";
  line += "codes by dimension 1.." + std::to_string(k) + ":";
  for (std::size_t m = 1; m <= k; ++m)
    line += " " + std::to_string(figures.acceptedPerDimension[m]);
  line += " | " + duration(figures.wallSeconds);
  if (figures.wallSeconds > 0) {
    const double rate =
        static_cast<double>(totalAccepted(figures.acceptedPerDimension)) / figures.wallSeconds;
    line += formatted(", %.0f codes/s", rate);
  }
  if (!figures.choosingSplit && figures.shareWalked > 0 && figures.shareWalked < 1) {
    // The remaining share is assumed to take as long per unit as the share walked so far. For
    // example, 12 s with 0.25 walked gives 12 * 0.75 / 0.25 = 36 s left.
    const double left = figures.wallSeconds * (1 - figures.shareWalked) / figures.shareWalked;
    line += formatted(", %.0f%% walked, about ", figures.shareWalked * kPercent) + duration(left) +
            " left";
  }
  return line;
}

std::string wallTimeLine(double seconds) { return formatted("wall time %.2f s", seconds); }

}  // namespace tessera
