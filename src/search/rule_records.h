// Readers of the rule records the page sends (description rules, log rules) and the fold that turns
// per-rule hits into one verdict per cache.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace trevanto::search {

// A record that cannot be read; the command turns the message into its invalid-arguments error.
class RecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a JSON value is named in a reader's message: `string "x"`, `integer 5`, `map`, `null`, ...
std::string describe_json_value(const Json& value);

// One field of a record: its key and whether it must be present.
struct RecordField {
  std::string_view key;
  bool required = false;
};

// The arity rules of a record's array form.
struct ArrayForm {
  std::size_t min_length = 0;          // fewer elements: "invalid length n, expected {short_expectation}"
  std::string_view short_expectation;  // e.g. "struct DescriptionFilterRule with 4 elements"
};

// Reads a record given as a JSON object (keys in any order, unknown keys ignored) or as an array of its
// values in field order. Answers one pointer per field, null where the field is absent; a present null
// is kept (the field's own reader decides). Throws RecordError.
std::vector<const Json*> read_record(const Json& value, std::string_view struct_name,
                                     std::initializer_list<RecordField> fields, const ArrayForm& array_form);

// A text field: absent gives `fallback`; anything but a JSON string is an error.
std::string read_text_field(const Json* value, std::string_view fallback = {});

// The value of a list field: absent gives an empty list; anything but an array is an error.
const Json& read_list_field(const Json* value);

// A rule's place in a group: which prepared rule, negated or not, joined with OR or AND.
struct RuleRef {
  std::size_t rule = 0;
  bool negate = false;
  bool join_or = false;
};

struct PreparedGroup {
  bool join_or = false;
  std::vector<RuleRef> rules;  // never empty
};

// Left-to-right fold without precedence: rules within a group, then groups. `in_hit_set(n)` answers whether
// the cache is in the hit set of prepared rule n. The first rule's and first group's joins are ignored.
template <typename InHitSet>
bool fold_rule_groups(const std::vector<PreparedGroup>& groups, InHitSet&& in_hit_set) {
  bool verdict = false;
  bool first_group = true;
  for (const PreparedGroup& group : groups) {
    bool value = false;
    bool first_rule = true;
    for (const RuleRef& ref : group.rules) {
      const bool hit = static_cast<bool>(in_hit_set(ref.rule)) != ref.negate;
      if (first_rule)
        value = hit;
      else
        value = ref.join_or ? (value || hit) : (value && hit);
      first_rule = false;
    }
    if (first_group)
      verdict = value;
    else
      verdict = group.join_or ? (verdict || value) : (verdict && value);
    first_group = false;
  }
  return verdict;
}

}  // namespace trevanto::search
