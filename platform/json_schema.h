#pragma once
// A checker for the part of JSON Schema our panel schema uses: type, enum,
// const, properties, required, additionalProperties, items (one schema or a
// list for fixed positions), minItems, maxItems, minimum, maximum,
// minLength, maxLength, pattern (anchors, classes and quantifiers; no groups
// or alternation), anyOf, oneOf, and "$ref" to "#/$defs/...".
#include <nlohmann/json.hpp>
#include <string>

namespace hlc::platform {

struct SchemaError {
    std::string pointer;  // JSON pointer of the offending value ("/panels/0/controls/3")
    std::string message;
};

// Returns true when `doc` satisfies `schema`; otherwise the first problem
// found is in `error`. A malformed schema is reported the same way.
bool validateJson(const nlohmann::json& schema, const nlohmann::json& doc, SchemaError& error);

}  // namespace hlc::platform
