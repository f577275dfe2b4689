// Reading the configuration document.

#include <cctype>

#include "base/text.h"
#include "cmd/config/config.h"
#include "sdk/json_view.h"

namespace kelvane::config {
namespace {

// Compares byte by byte, so only single-byte letters can fold. The casts matter because
// std::tolower is undefined for negative char values.
bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

const char* kindName(json::Kind k) {
  switch (k) {
    case json::Kind::kNull: return "null";
    case json::Kind::kBool: return "bool";
    case json::Kind::kNumber: return "number";
    case json::Kind::kString: return "string";
    case json::Kind::kArray: return "array";
    default: return "object";
  }
}

// Builds the common error for a value of the wrong kind. A "global" of 5 gives "json: cannot read
// number as an object in global".
Error typeError(std::string_view where, json::Node n, const char* want) {
  return Error::New("json: cannot read " + std::string(kindName(n.kind())) + " as " + want +
                    " in " + std::string(where));
}

// Null reads as an empty list, but a null inside the list is an error, as each element must be a
// string. An error in an element names the list, not the position.
Result<std::vector<std::string>> strings(std::string_view where, json::Node n) {
  std::vector<std::string> out;
  if (n.kind() == json::Kind::kNull) return out;
  if (n.kind() != json::Kind::kArray) return typeError(where, n, "a list of strings");
  for (json::Node e : n.Elements()) {
    if (e.kind() != json::Kind::kString) return typeError(where, e, "a string");
    out.emplace_back(e.AsString());
  }
  return out;
}

// Reads one plugin entry. Unknown keys are skipped and a missing path is not an error here, so
// Path may stay empty. Unlike the sections of the document, the entry itself may not be null.
Result<Import> readImport(const std::string& name, json::Node n) {
  const std::string where = "imports." + name;
  if (n.kind() != json::Kind::kObject) {
    return Error::New("import " + text::Quote(name) + ": expected an object with \"path\", " +
                      "\"args\", \"env\" and \"config\", got " + kindName(n.kind()));
  }
  Import imp;
  for (const json::Node::Member& m : n.Members()) {
    if (equalFold(m.key, "path")) {
      // Null keeps what an earlier spelling of the key set, whereas for args and env it clears the
      // list: "path" followed by a null "PATH" keeps the path, but "args" followed by a null
      // "ARGS" ends up empty.
      if (m.value.kind() == json::Kind::kNull) continue;
      if (m.value.kind() != json::Kind::kString) return typeError(where + ".path", m.value, "a string");
      imp.Path = std::string(m.value.AsString());
    } else if (equalFold(m.key, "args")) {
      Result<std::vector<std::string>> v = strings(where + ".args", m.value);
      if (!v.ok()) return v.error();
      imp.Args = std::move(*v);
    } else if (equalFold(m.key, "env")) {
      Result<std::vector<std::string>> v = strings(where + ".env", m.value);
      if (!v.ok()) return v.error();
      imp.Env = std::move(*v);
    } else if (equalFold(m.key, "config")) {
      if (m.value.kind() == json::Kind::kNull) continue;
      if (m.value.kind() != json::Kind::kObject) return typeError(where + ".config", m.value, "an object");
      imp.Config = sdk::SortedJsonToHost(m.value);
    }
  }
  return imp;
}

// Takes the parse result as it is, so that text and file input share one reader and a parse error
// passes straight through. The first error ends the reading and no partial configuration is
// returned.
Result<Config> fromDocument(Result<std::shared_ptr<const json::Document>> doc) {
  if (!doc.ok()) return doc.error();
  Config c;
  // The nodes stored in Mock point into this document, so the configuration must hold it for as
  // long as they are used.
  c.Docs.push_back(*doc);
  json::Node root = (*doc)->Root();
  // A document that is just null is an empty configuration, not an error.
  if (root.kind() == json::Kind::kNull) return c;
  if (root.kind() != json::Kind::kObject) return typeError("the configuration", root, "an object");
  // Keys match in any case and a section may occur under several spellings. Their entries add up,
  // so "global" with x and "Global" with y give both. Unknown keys are ignored.
  for (const json::Node::Member& m : root.Members()) {
    if (equalFold(m.key, "mock")) {
      if (m.value.kind() == json::Kind::kNull) continue;
      if (m.value.kind() != json::Kind::kObject) return typeError("mock", m.value, "an object");
      for (const json::Node::Member& mock : m.value.Members()) {
        const std::string name(mock.key);
        if (mock.value.kind() == json::Kind::kObject) {
          c.Mock[name] = mock.value;
          // A mock name lives in either Mock or Modules, not both, so the later entry must remove
          // the earlier one of the other kind. If "mock" gives m an object and "Mock" gives it a
          // path, only the module remains.
          c.Modules.erase(name);
        } else if (mock.value.kind() == json::Kind::kString) {
          c.Modules[name] = ModuleConfig{std::string(mock.value.AsString()), true};
          c.Mock.erase(name);
        } else {
          return Error::New("expected mock " + text::Quote(name) +
                            " to be path to module or JSON object");
        }
      }
    } else if (equalFold(m.key, "imports")) {
      if (m.value.kind() == json::Kind::kNull) continue;
      if (m.value.kind() != json::Kind::kObject) return typeError("imports", m.value, "an object");
      for (const json::Node::Member& imp : m.value.Members()) {
        Result<Import> v = readImport(std::string(imp.key), imp.value);
        if (!v.ok()) return v.error();
        c.Imports[std::string(imp.key)] = std::move(*v);
      }
    } else if (equalFold(m.key, "global")) {
      if (m.value.kind() == json::Kind::kNull) continue;
      if (m.value.kind() != json::Kind::kObject) return typeError("global", m.value, "an object");
      // Lists and maps are read in place, as far as a policy reads them.
      for (const json::Node::Member& g : m.value.Members()) {
        // Scalars are converted at once. The view of a list or map gets the shared document along
        // with the node, because the node alone does not own the data.
        const bool composite = g.value.kind() == json::Kind::kObject || g.value.kind() == json::Kind::kArray;
        c.Global[std::string(g.key)] =
            composite ? sdk::NewJsonView(*doc, g.value, true) : sdk::SortedJsonToHost(g.value);
      }
    } else if (equalFold(m.key, "test")) {
      if (m.value.kind() == json::Kind::kNull) continue;
      if (m.value.kind() != json::Kind::kObject) return typeError("test", m.value, "an object");
      for (const json::Node::Member& t : m.value.Members()) {
        // Null is refused here too: an expected result is either true or false.
        if (t.value.kind() != json::Kind::kBool) {
          return typeError("test." + std::string(t.key), t.value, "a boolean");
        }
        c.Test[std::string(t.key)] = t.value.AsBool();
      }
    }
  }
  return c;
}

}  // namespace

// Text after the first value is accepted, but that value must be complete: an empty text and a
// lone opening brace are both errors.
Result<Config> ParseJSON(std::string_view text) {
  return fromDocument(json::Document::Parse(text, json::Options{.TrailingContent = true}));
}

Result<Config> ReadJSONFile(const std::string& path) {
  return fromDocument(json::Document::ReadFile(path, json::Options{.TrailingContent = true}));
}

Config Config::Merge(const Config* a, const Config* b) {
  Config out;
  // Copies a and then b, so b overwrites equal names: x=1, y=1 merged with x=2 gives x=2, y=1. An
  // entry is replaced whole; the fields of two imports with the same name are not combined.
  for (const Config* c : {a, b}) {
    if (c == nullptr) continue;
    for (const auto& [k, v] : c->Mock) out.Mock[k] = v;
    for (const auto& [k, v] : c->Imports) out.Imports[k] = v;
    for (const auto& [k, v] : c->Modules) out.Modules[k] = v;
    for (const auto& [k, v] : c->Global) out.Global[k] = v;
    for (const auto& [k, v] : c->Test) out.Test[k] = v;
    // The documents of both are kept, since the copied Mock nodes still point into the document
    // they came from.
    out.Docs.insert(out.Docs.end(), c->Docs.begin(), c->Docs.end());
  }
  return out;
}

}  // namespace kelvane::config
