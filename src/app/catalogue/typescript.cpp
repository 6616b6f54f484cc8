#include "app/catalogue/typescript.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <iterator>
#include <set>

namespace quillbird::app::catalogue {
namespace {

std::string type_name(const TypeDesc& type, const NamedTypes& types);

std::string element_name(const TypeDesc& type, const NamedTypes& types)
{
    auto name = type_name(type, types);
    return type.kind == TypeKind::Optional ? fmt::format("({})", name) : name;
}

std::string type_name(const TypeDesc& type, const NamedTypes& types)
{
    switch (type.kind) {
    case TypeKind::String:
        return "string";
    case TypeKind::Boolean:
        return "boolean";
    case TypeKind::Number:
    case TypeKind::U32:
        return "number";
    case TypeKind::Nothing:
        return "null";
    case TypeKind::Generic:
        return std::string(type.name);
    case TypeKind::Optional:
        return fmt::format("{} | null", type_name(type.arguments.at(0), types));
    case TypeKind::List:
        return fmt::format("{}[]", element_name(type.arguments.at(0), types));
    case TypeKind::Channel:
        return fmt::format("BridgeChannel<{}>", type_name(type.arguments.at(0), types));
    case TypeKind::Named: {
        const auto* named = types.find(type.name);
        return std::string(named != nullptr ? named->name : type.name);
    }
    }
    return "unknown";
}

// A JSDoc comment from a doc text whose lines each begin with one blank.
void write_doc(std::string& out, std::string_view doc, std::string_view indent)
{
    if (doc.empty()) {
        return;
    }
    if (doc.find('\n') == std::string_view::npos) {
        fmt::format_to(std::back_inserter(out), "{}/**{} */\n", indent, doc);
        return;
    }
    fmt::format_to(std::back_inserter(out), "{}/**\n", indent);
    std::size_t start = 0;
    while (start <= doc.size()) {
        const auto end = std::min(doc.find('\n', start), doc.size());
        const auto line = doc.substr(start, end - start);
        fmt::format_to(std::back_inserter(out), "{} *{}\n", indent, line);
        start = end + 1;
    }
    fmt::format_to(std::back_inserter(out), "{} */\n", indent);
}

// Identities of the records the page writes: those reached through arguments (a channel's messages travel
// the other way). The back end reads an absent optional field of these as none, so the page may leave it out.
using PageWritten = std::set<std::string_view>;

void collect_page_written(const TypeDesc& type, PageWritten& written)
{
    if (type.kind == TypeKind::Channel) {
        return;
    }
    if (type.kind == TypeKind::Named) {
        written.insert(type.name);
    }
    for (const auto& argument : type.arguments) {
        collect_page_written(argument, written);
    }
}

PageWritten page_written(const std::vector<CommandDescriptor>& commands)
{
    PageWritten written;
    for (const auto& command : commands) {
        for (const auto& argument : command.arguments) {
            collect_page_written(argument.type, written);
        }
    }
    return written;
}

void write_record(std::string& out, const NamedType& type, const NamedTypes& types, bool page_writes_it)
{
    fmt::format_to(std::back_inserter(out), "export interface {} {{\n", type.name);
    for (const auto& field : type.fields) {
        if (field.skipped || !field.type) {
            continue;
        }
        write_doc(out, field.doc, "  ");
        const auto key = wire_name(field.name, type.rename);
        const auto optional = field.type->kind == TypeKind::Optional;
        if (optional && field.skipped_if_none) {
            fmt::format_to(std::back_inserter(out), "  {}?: {};\n", key, type_name(field.type->arguments.at(0), types));
        } else if (optional && page_writes_it) {
            fmt::format_to(std::back_inserter(out), "  {}?: {};\n", key, type_name(*field.type, types));
        } else {
            fmt::format_to(std::back_inserter(out), "  {}: {};\n", key, type_name(*field.type, types));
        }
    }
    out += "}\n";
}

void write_enumeration(std::string& out, const NamedType& type)
{
    fmt::format_to(std::back_inserter(out), "export type {} =\n", type.name);
    for (std::size_t i = 0; i < type.variants.size(); ++i) {
        const auto& variant = type.variants[i];
        write_doc(out, variant.doc, "  ");
        const auto last = i + 1 == type.variants.size();
        fmt::format_to(
            std::back_inserter(out), "  | \"{}\"{}\n", wire_name(variant.name, type.rename), last ? ";" : "");
    }
}

void write_named_types(std::string& out, const std::vector<CommandDescriptor>& commands, const NamedTypes& types)
{
    const auto written = page_written(commands);
    for (const auto identity : types.identities()) {
        const auto& type = *types.find(identity);
        // Generic types (the result type) have no declaration: a command's promise resolves with T or
        // rejects with AppError.
        if (!type.generics.empty()) {
            continue;
        }
        out += "\n";
        write_doc(out, type.doc, "");
        if (type.is_enumeration()) {
            write_enumeration(out, type);
        } else {
            write_record(out, type, types, written.contains(identity));
        }
    }
}

std::string arguments_type(const CommandDescriptor& command, const NamedTypes& types)
{
    if (command.arguments.empty()) {
        return "NoArgs";
    }
    std::vector<std::string> members;
    for (const auto& argument : command.arguments) {
        const auto optional = argument.type.kind == TypeKind::Optional;
        members.push_back(
            fmt::format("{}{}: {}", camel_case(argument.name), optional ? "?" : "", type_name(argument.type, types)));
    }
    return fmt::format("{{ {} }}", fmt::join(members, "; "));
}

// The success type of Result<T, AppError>; null for a command without an answer.
std::string result_type(const CommandDescriptor& command, const NamedTypes& types)
{
    if (!command.result) {
        return "null";
    }
    return type_name(command.result->arguments.at(0), types);
}

void write_commands(std::string& out, const std::vector<CommandDescriptor>& commands, const NamedTypes& types)
{
    out += "\n/** What a command takes when it takes nothing. */\n";
    out += "export type NoArgs = Record<string, never>;\n";
    out += "\n/** Every command: the arguments the page sends (camelCase keys) and the value it receives. */\n";
    out += "export interface Commands {\n";
    for (const auto& command : commands) {
        write_doc(out, command.doc, "  ");
        fmt::format_to(std::back_inserter(out),
                       "  {}: {{ args: {}; result: {} }};\n",
                       command.name,
                       arguments_type(command, types),
                       result_type(command, types));
    }
    out += "}\n";
    out += "\nexport type CommandName = keyof Commands;\n";
    out += "export type CommandArgs<K extends CommandName> = Commands[K][\"args\"];\n";
    out += "export type CommandResult<K extends CommandName> = Commands[K][\"result\"];\n";
}

}  // namespace

std::string typescript_bindings(const std::vector<CommandDescriptor>& commands, const NamedTypes& types)
{
    std::string out;
    out += "// Generated from the command catalogue by quillbird-bindings (`make bindings`). Do not edit.\n";
    out += "import type { BridgeChannel } from \"./transport\";\n";
    write_named_types(out, commands, types);
    write_commands(out, commands, types);
    return out;
}

}  // namespace quillbird::app::catalogue
