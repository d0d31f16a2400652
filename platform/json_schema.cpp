#include "platform/json_schema.h"

#include <regex>

namespace hlc::platform {
namespace {

using nlohmann::json;

class Checker {
public:
    explicit Checker(const json& root) : root_(root) {}

    bool check(const json& schema, const json& v, const std::string& ptr, SchemaError& e,
               int depth = 0) {
        if (depth > 64) return fail(e, ptr, "schema nests too deeply");
        if (schema.is_boolean()) return schema.get<bool>() || fail(e, ptr, "not allowed here");
        if (!schema.is_object()) return fail(e, ptr, "schema is not an object");

        if (auto it = schema.find("$ref"); it != schema.end()) {
            const json* target = resolve(it->get<std::string>());
            if (!target) return fail(e, ptr, "schema reference " + it->dump() + " is unknown");
            if (!check(*target, v, ptr, e, depth + 1)) return false;
        }
        if (auto it = schema.find("type"); it != schema.end() && !typeMatches(*it, v))
            return fail(e, ptr, "must be " + typeText(*it) + ", not " + describe(v));
        if (auto it = schema.find("const"); it != schema.end() && *it != v)
            return fail(e, ptr, "must be " + it->dump());
        if (auto it = schema.find("enum"); it != schema.end()) {
            bool found = false;
            for (const auto& x : *it) found = found || x == v;
            if (!found) return fail(e, ptr, describe(v) + " is not one of " + it->dump());
        }
        if (v.is_number()) {
            double d = v.get<double>();
            if (auto it = schema.find("minimum"); it != schema.end() && d < it->get<double>())
                return fail(e, ptr, "must be at least " + it->dump());
            if (auto it = schema.find("maximum"); it != schema.end() && d > it->get<double>())
                return fail(e, ptr, "must be at most " + it->dump());
        }
        if (v.is_string()) {
            const auto& s = v.get_ref<const std::string&>();
            std::size_t len = utf8Length(s);
            if (auto it = schema.find("minLength");
                it != schema.end() && len < it->get<std::size_t>())
                return fail(e, ptr, "must hold at least " + it->dump() + " characters");
            if (auto it = schema.find("maxLength");
                it != schema.end() && len > it->get<std::size_t>())
                return fail(e, ptr, "must hold at most " + it->dump() + " characters");
            if (auto it = schema.find("pattern"); it != schema.end()) {
                try {
                    if (!std::regex_search(
                            s, std::regex(it->get<std::string>(), std::regex::ECMAScript)))
                        return fail(e, ptr, describe(v) + " does not match " + it->dump());
                } catch (const std::regex_error&) {
                    return fail(e, ptr, "schema pattern " + it->dump() + " is not valid");
                }
            }
        }
        if (v.is_array()) {
            if (auto it = schema.find("minItems");
                it != schema.end() && v.size() < it->get<std::size_t>())
                return fail(e, ptr, "must hold at least " + it->dump() + " items");
            if (auto it = schema.find("maxItems");
                it != schema.end() && v.size() > it->get<std::size_t>())
                return fail(e, ptr, "must hold at most " + it->dump() + " items");
            if (auto it = schema.find("items"); it != schema.end()) {
                for (std::size_t i = 0; i < v.size(); ++i) {
                    const json* s = &*it;
                    if (it->is_array()) {
                        if (i >= it->size()) break;
                        s = &(*it)[i];
                    }
                    if (!check(*s, v[i], ptr + "/" + std::to_string(i), e, depth + 1)) return false;
                }
            }
        }
        if (v.is_object()) {
            if (auto it = schema.find("required"); it != schema.end())
                for (const auto& name : *it)
                    if (!v.contains(name.get<std::string>()))
                        return fail(e, ptr, "lacks the field \"" + name.get<std::string>() + "\"");
            const json* props = nullptr;
            if (auto it = schema.find("properties"); it != schema.end()) props = &*it;
            bool closed = false;
            if (auto it = schema.find("additionalProperties");
                it != schema.end() && it->is_boolean())
                closed = !it->get<bool>();
            for (auto f = v.begin(); f != v.end(); ++f) {
                std::string child = ptr + "/" + escape(f.key());
                if (props && props->contains(f.key())) {
                    if (!check((*props)[f.key()], f.value(), child, e, depth + 1)) return false;
                } else if (closed) {
                    return fail(e, child, "field \"" + f.key() + "\" is not known");
                }
            }
        }
        if (auto it = schema.find("anyOf"); it != schema.end()) {
            SchemaError first;
            bool any = false;
            for (const auto& s : *it) {
                SchemaError tmp;
                if (check(s, v, ptr, tmp, depth + 1)) {
                    any = true;
                    break;
                }
                if (first.message.empty()) first = tmp;
            }
            if (!any) return fail(e, first.pointer, first.message);
        }
        if (auto it = schema.find("oneOf"); it != schema.end()) {
            int matches = 0;
            SchemaError first;
            for (const auto& s : *it) {
                SchemaError tmp;
                if (check(s, v, ptr, tmp, depth + 1))
                    ++matches;
                else if (first.message.empty())
                    first = tmp;
            }
            if (matches == 0) return fail(e, first.pointer, first.message);
            if (matches > 1) return fail(e, ptr, "matches more than one form");
        }
        return true;
    }

private:
    const json& root_;

    static bool fail(SchemaError& e, const std::string& ptr, const std::string& msg) {
        e.pointer = ptr;
        e.message = msg;
        return false;
    }

    static std::string escape(const std::string& key) {
        std::string out;
        for (char c : key) {
            if (c == '~')
                out += "~0";
            else if (c == '/')
                out += "~1";
            else
                out += c;
        }
        return out;
    }

    static std::size_t utf8Length(const std::string& s) {
        std::size_t n = 0;
        for (unsigned char c : s) n += (c & 0xC0) != 0x80;
        return n;
    }

    const json* resolve(const std::string& ref) const {
        if (ref.rfind("#/", 0) != 0) return nullptr;
        try {
            const json& t = root_.at(json::json_pointer(ref.substr(1)));
            return &t;
        } catch (const json::exception&) {
            return nullptr;
        }
    }

    static bool oneTypeMatches(const std::string& t, const json& v) {
        if (t == "object") return v.is_object();
        if (t == "array") return v.is_array();
        if (t == "string") return v.is_string();
        if (t == "boolean") return v.is_boolean();
        if (t == "null") return v.is_null();
        if (t == "number") return v.is_number();
        if (t == "integer") {
            if (v.is_number_integer()) return true;
            if (v.is_number_float()) {
                double d = v.get<double>();
                return d == static_cast<double>(static_cast<long long>(d));
            }
        }
        return false;
    }

    static bool typeMatches(const json& type, const json& v) {
        if (type.is_string()) return oneTypeMatches(type.get<std::string>(), v);
        for (const auto& t : type)
            if (t.is_string() && oneTypeMatches(t.get<std::string>(), v)) return true;
        return false;
    }

    static std::string typeText(const json& type) {
        if (type.is_string()) return "a " + type.get<std::string>();
        std::string s;
        for (const auto& t : type) s += (s.empty() ? "a " : " or ") + t.get<std::string>();
        return s;
    }

    static std::string describe(const json& v) {
        std::string d = v.dump();
        if (d.size() > 40) d = d.substr(0, 37) + "...";
        return d;
    }
};

}  // namespace

bool validateJson(const nlohmann::json& schema, const nlohmann::json& doc, SchemaError& error) {
    try {
        Checker c(schema);
        return c.check(schema, doc, "", error);
    } catch (const nlohmann::json::exception& ex) {
        error.pointer.clear();
        error.message = std::string("schema is malformed: ") + ex.what();
        return false;
    }
}

}  // namespace hlc::platform
