// The vocabulary in which the command catalogue describes what commands take and answer. Names and texts are
// string views of constant text: descriptions refer to the program's own literals and copy none of them.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbird::app::catalogue {

enum class TypeKind
{
    String,
    Boolean,
    Number,  // a 64-bit floating-point value
    U32,
    Nothing,  // null on the wire
    Optional,
    List,
    Channel,  // a channel object the page passes as an argument; the command streams its one argument over it
    Named,
    Generic,  // a type parameter of a generic named type, by its name
};

struct TypeDesc
{
    TypeKind kind;
    // Named: the type's identity (its full path); Generic: the parameter's name.
    std::string_view name{};
    // Optional, List, Channel: the one inner type; Named: the type arguments of a generic type.
    std::vector<TypeDesc> arguments{};

    bool operator==(const TypeDesc&) const = default;
};

TypeDesc string_type();
TypeDesc boolean_type();
TypeDesc number_type();
TypeDesc u32_type();
TypeDesc nothing_type();
TypeDesc generic_type(std::string_view parameter);
TypeDesc optional_of(TypeDesc inner);
TypeDesc list_of(TypeDesc element);
TypeDesc channel_of(TypeDesc message);

// How a record's field names or an enumeration's variant names are written in JSON, both ways.
enum class Rename
{
    None,
    CamelCase,
    KebabCase,
    SnakeCase,
};

// "text_info" -> "textInfo": the key under which the page sends an argument or reads a renamed field.
std::string camel_case(std::string_view snake);
// A field's or variant's name as JSON writes it: "always_on_top" (camelCase) -> "alwaysOnTop",
// "DragDrop" (kebab-case) -> "drag-drop", "Auth" (snake_case) -> "auth".
std::string wire_name(std::string_view name, Rename rename);

struct FieldDesc
{
    std::string_view name;
    std::optional<TypeDesc> type;  // none for a field that is never serialised
    std::string_view doc;
    bool skipped = false;          // never written nor read
    bool skipped_if_none = false;  // left out of the JSON when absent
    bool has_default = false;      // a missing key takes the default
};

struct VariantDesc
{
    std::string_view name;
    std::string_view doc;
    std::optional<TypeDesc> payload{};  // one unnamed field; none for a unit variant
};

struct NamedType
{
    std::string_view name;
    std::string_view module_path;
    std::string_view doc;
    std::vector<std::string_view> generics{};
    // A record has fields; an enumeration has variants.
    std::vector<FieldDesc> fields{};
    std::vector<VariantDesc> variants{};
    Rename rename = Rename::None;
    bool container_default = false;

    bool is_enumeration() const { return !variants.empty(); }
};

// The program types that descriptions refer to, by identity. An entry is made by the type's own description
// routine the first time the type is referred to; later references reuse it.
class NamedTypes
{
public:
    using Describe = NamedType (*)(NamedTypes&);

    // A reference to the type `identity`, registering it through `describe` on first use.
    TypeDesc refer(std::string_view identity, Describe describe, std::vector<TypeDesc> arguments = {});

    const NamedType* find(std::string_view identity) const;

    // Identities in the order the types were first referred to.
    const std::vector<std::string_view>& identities() const { return order_; }

    std::size_t size() const { return types_.size(); }

private:
    std::map<std::string_view, NamedType, std::less<>> types_;
    std::vector<std::string_view> order_;
};

}  // namespace quillbird::app::catalogue
