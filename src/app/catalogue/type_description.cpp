/*
 * Builds TypeDesc values, spells field and variant names as JSON writes them, and keeps the
 * registry of named types. NamedTypes::refer stores each description on its first reference in a
 * map keyed by identity. It also records the first-reference order, which the TypeScript writer
 * follows.
 */
#include "app/catalogue/type_description.hpp"

#include <cctype>
#include <utility>

namespace quillbird::app::catalogue {

TypeDesc string_type()
{
    return {.kind = TypeKind::String};
}

TypeDesc boolean_type()
{
    return {.kind = TypeKind::Boolean};
}

TypeDesc number_type()
{
    return {.kind = TypeKind::Number};
}

TypeDesc u32_type()
{
    return {.kind = TypeKind::U32};
}

TypeDesc nothing_type()
{
    return {.kind = TypeKind::Nothing};
}

TypeDesc generic_type(std::string_view parameter)
{
    return {.kind = TypeKind::Generic, .name = parameter};
}

TypeDesc optional_of(TypeDesc inner)
{
    return {.kind = TypeKind::Optional, .arguments = {std::move(inner)}};
}

TypeDesc list_of(TypeDesc element)
{
    return {.kind = TypeKind::List, .arguments = {std::move(element)}};
}

TypeDesc channel_of(TypeDesc message)
{
    return {.kind = TypeKind::Channel, .arguments = {std::move(message)}};
}

namespace {

// "DragDrop" -> "drag-drop" (separator '-') or "drag_drop" (separator '_').
std::string split_words(std::string_view pascal, char separator)
{
    std::string out;
    for (const char c : pascal) {
        const auto byte = static_cast<unsigned char>(c);
        // A capital letter starts a word and is lower-cased, with the separator before it unless
        // it comes first. So "Io" gives "io" and "ABC" gives "a-b-c"; other characters pass
        // through unchanged.
        if (std::isupper(byte) != 0) {
            if (!out.empty()) {
                out.push_back(separator);
            }
            out.push_back(static_cast<char>(std::tolower(byte)));
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

std::string camel_case(std::string_view snake)
{
    std::string camel;
    camel.reserve(snake.size());
    bool upper_next = false;
    // Each underscore is dropped and upper-cases the next character, so "a__b" gives "aB" and a
    // trailing underscore vanishes.
    for (const char c : snake) {
        if (c == '_') {
            upper_next = true;
            continue;
        }
        camel.push_back(upper_next ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c);
        upper_next = false;
    }
    return camel;
}

std::string wire_name(std::string_view name, Rename rename)
{
    switch (rename) {
    case Rename::None:
        return std::string(name);
    case Rename::CamelCase:
        return camel_case(name);
    case Rename::KebabCase:
        return split_words(name, '-');
    case Rename::SnakeCase:
        return split_words(name, '_');
    }
    return std::string(name);
}

TypeDesc NamedTypes::refer(std::string_view identity, Describe describe, std::vector<TypeDesc> arguments)
{
    if (!types_.contains(identity)) {
        // The routine may refer to other types first (AppError to ErrorKind), so it runs before the entry exists;
        // the types describe no cycle.
        auto described = describe(*this);
        // The map key and order_ hold the view, not a copy, so identity must outlive the registry;
        // every caller shown passes a literal.
        types_.emplace(identity, std::move(described));
        order_.push_back(identity);
    }
    return {.kind = TypeKind::Named, .name = identity, .arguments = std::move(arguments)};
}

const NamedType* NamedTypes::find(std::string_view identity) const
{
    const auto found = types_.find(identity);
    // std::map never moves its entries, so this pointer stays valid across later refer calls.
    return found == types_.end() ? nullptr : &found->second;
}

}  // namespace quillbird::app::catalogue
