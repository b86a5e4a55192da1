/*
 * Builds JSON text by plain string concatenation. jsonString quotes and escapes, small helpers
 * write booleans, integers and lists, and jsonCodeFields and jsonRunHeader write the fields of one
 * code or of a run header. jsonCodeFields gives its fields without braces for the caller to wrap,
 * while jsonRunHeader gives a whole object or null. GMP integers are written through get_str, so
 * arbitrarily large group orders stay exact.
 */
#include "referee/json_text.h"

namespace tessera::referee {

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[(c >> 4) & 0xF];
      out += kHex[c & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string jsonBool(bool value) { return value ? "true" : "false"; }

std::string jsonInteger(const mpz_class& value) { return value.get_str(); }

std::string jsonIntegers(const std::vector<int>& values) {
  std::string text = "[";
  for (std::size_t i = 0; i < values.size(); ++i)
    text += (i > 0 ? "," : "") + std::to_string(values[i]);
  return text + "]";
}

std::string jsonProblems(const std::vector<FileProblem>& problems) {
  std::string text = "[";
  for (std::size_t i = 0; i < problems.size(); ++i)
    text += std::string(i > 0 ? ", " : "") + "{\"line\": " + std::to_string(problems[i].line) +
            ", \"reason\": " + jsonString(problems[i].reason) + "}";
  return text + "]";
}

std::string jsonStrings(const std::vector<std::string>& values) {
  std::string text = "[";
  for (std::size_t i = 0; i < values.size(); ++i)
    text += (i > 0 ? ", " : "") + jsonString(values[i]);
  return text + "]";
}

namespace {

// Entry w is the number of codewords of weight w, from weight 0.
std::string weightArray(const WeightDistribution& weights) {
  std::string text = "[";
  for (std::size_t w = 0; w < weights.size(); ++w)
    text += (w > 0 ? "," : "") + weights[w].get_str();
  return text + "]";
}

// A non-empty failure turns all four described fields into null; otherwise only the semilinear
// order can be null, when it is absent.
std::string describedFields(const CodeDescription& d) {
  if (!d.failure.empty())
    return ", \"minimum_distance\": null, \"weight_distribution\": null, \"aut_order\": null, "
           "\"aut_order_semilinear\": null";
  return ", \"minimum_distance\": " + std::to_string(d.minimumDistance) +
         ", \"weight_distribution\": " + weightArray(d.weights) +
         ", \"aut_order\": " + jsonInteger(d.monomialGroupOrder) + ", \"aut_order_semilinear\": " +
         (d.semilinearGroupOrder ? jsonInteger(*d.semilinearGroupOrder) : std::string("null"));
}

// An empty header string is written as null, so an empty value and a missing one look alike.
std::string optionalString(const std::string& value) {
  return value.empty() ? "null" : jsonString(value);
}

}  // namespace

// The "record" field is taken from record.total.
std::string jsonCodeFields(const CodeRecord& record, const CodeDescription* description) {
  const std::string fields = "\"record\": " + std::to_string(record.total) +
                             ", \"line\": " + std::to_string(record.line) +
                             ", \"length\": " + std::to_string(record.length) +
                             ", \"dimension\": " + std::to_string(record.dimension) +
                             ", \"q\": " + std::to_string(record.q);
  return description == nullptr ? fields : fields + describedFields(*description);
}

std::string jsonRunHeader(const RunHeader& header) {
  // A header without restrictions gives null as a whole, even if its other fields are set.
  if (!header.restrictions) return "null";
  const HeaderRestrictions& r = *header.restrictions;
  return "{\"n\": " + std::to_string(r.n) + ", \"k\": " + std::to_string(r.k) +
         ", \"d\": " + std::to_string(r.d) + ", \"q\": " + std::to_string(r.q) +
         ", \"dw\": " + std::to_string(r.dw) +
         ", \"self_orthogonal\": " + jsonBool(r.selfOrthogonal) +
         ", \"dual_distance\": " + std::to_string(r.dualDistance) +
         ", \"weights\": " + jsonIntegers(r.weights) +
         ", \"proportional\": " + jsonIntegers(r.proportional) +
         ", \"brute\": " + jsonBool(r.brute) + ", \"brute_from\": " + std::to_string(r.bruteFrom) +
         ", \"equivalence\": " + optionalString(header.equivalence) +
         ", \"program\": " + optionalString(header.program) +
         ", \"command\": " + optionalString(header.command) +
         ", \"start\": " + optionalString(header.start) +
         ", \"end\": " + optionalString(header.end) +
         ", \"wall_time\": " + optionalString(header.wallTime) +
         ", \"processor_time\": " + optionalString(header.processorTime) + "}";
}

}  // namespace tessera::referee
