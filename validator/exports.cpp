/*
 * Recognises a module file by its first bytes and walks its ELF or PE tables by hand to collect
 * the names it exports. The path overload loads the whole file into a string, the byte overload
 * picks the parser, and both parsers read through Bytes, which answers an out-of-range read with
 * an empty optional. A parser turns such a gap into fail, whose result holds a reason and no
 * names, so names gathered before the broken spot are dropped rather than returned as a partial
 * list.
 */
#include "validator/exports.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>

namespace quorbel::validator {

namespace {

// Little-endian reads that give nothing past the end of the bytes.
class Bytes {
  public:
    // Keeps a reference, not a copy, so the string must outlive this object.
    explicit Bytes(const std::string &bytes) : bytes_(bytes) {}

    template <class T>
    std::optional<T> at(std::uint64_t offset) const {
        // The offset is tested first so that the subtraction cannot wrap below zero. In a 10-byte
        // file a 4-byte read at offset 8 leaves 2 bytes, fewer than 4, and gives nothing.
        if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) {
            return std::nullopt;
        }
        T value{};
        // Copied rather than cast, because an offset from the file need not be aligned for T.
        std::memcpy(&value, bytes_.data() + offset, sizeof(T));
        return value;
    }

    // Reads a zero-terminated string. A string that runs to the end of the file without its
    // terminator counts as unreadable, not as a shorter name.
    std::optional<std::string> text(std::uint64_t offset) const {
        if (offset >= bytes_.size()) {
            return std::nullopt;
        }
        const std::size_t end = std::string_view(bytes_).find('\0', static_cast<std::size_t>(offset));
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        return bytes_.substr(static_cast<std::size_t>(offset), end - static_cast<std::size_t>(offset));
    }

  private:
    const std::string &bytes_;
};

Exports fail(std::string why) { return {{}, std::move(why)}; }

Exports elfExports(const Bytes &file) {
    constexpr std::uint32_t kDynamicSymbols = 11;  // SHT_DYNSYM
    constexpr std::uint16_t kUndefined = 0;        // SHN_UNDEF
    constexpr std::uint16_t kAbsolute = 0xFFF1;    // SHN_ABS: the linker's version nodes
    // An empty optional compares unequal to a number, so a file too short to hold these bytes is
    // refused here too.
    if (file.at<std::uint8_t>(4) != 2 || file.at<std::uint8_t>(5) != 1) {
        return fail("not a 64-bit little-endian ELF file");
    }
    const auto sections = file.at<std::uint64_t>(0x28);
    const auto entrySize = file.at<std::uint16_t>(0x3A);
    const auto count = file.at<std::uint16_t>(0x3C);
    // A 64-bit section header takes 64 bytes. The table is stepped by the file's own entry size,
    // so a larger entry is accepted but a smaller one would make neighbouring headers overlap.
    if (!sections || !entrySize || !count || *entrySize < 64) {
        return fail("the ELF section table cannot be read");
    }
    Exports exports;
    for (std::uint16_t i = 0; i < *count; ++i) {
        const std::uint64_t header = *sections + std::uint64_t{i} * *entrySize;
        const auto type = file.at<std::uint32_t>(header + 4);
        if (!type) {
            return fail("the ELF section table lies past the end of the file");
        }
        if (*type != kDynamicSymbols) {
            continue;
        }
        const auto offset = file.at<std::uint64_t>(header + 24);
        const auto size = file.at<std::uint64_t>(header + 32);
        // For a symbol table, the link field is the index of the section that holds its names,
        // hence the check against the section count.
        const auto link = file.at<std::uint32_t>(header + 40);
        if (!offset || !size || !link || *link >= *count) {
            return fail("the ELF dynamic symbol table cannot be read");
        }
        const auto strings = file.at<std::uint64_t>(*sections + std::uint64_t{*link} * *entrySize + 24);
        if (!strings) {
            return fail("the ELF dynamic string table cannot be read");
        }
        // Each 64-bit symbol takes 24 bytes, and a trailing part of one is not read: a size of 72
        // gives three symbols, 80 still three.
        for (std::uint64_t symbol = *offset; symbol + 24 <= *offset + *size; symbol += 24) {
            const auto name = file.at<std::uint32_t>(symbol);
            const auto info = file.at<std::uint8_t>(symbol + 4);
            const auto other = file.at<std::uint8_t>(symbol + 5);
            const auto section = file.at<std::uint16_t>(symbol + 6);
            if (!name || !info || !other || !section) {
                return fail("an ELF symbol lies past the end of the file");
            }
            const int binding = *info >> 4;
            const int visibility = *other & 3;
            const bool bound = binding == 1 || binding == 2 || binding == 10;  // global, weak, unique
            // Visibility 0 is default and 3 is protected; both can be seen from other modules,
            // while internal (1) and hidden (2) cannot. An undefined symbol is one the module
            // imports.
            if (!bound || *section == kUndefined || *section == kAbsolute || (visibility != 0 && visibility != 3)) {
                continue;
            }
            const std::optional<std::string> text = file.text(*strings + *name);
            if (!text) {
                return fail("an ELF symbol name lies past the end of the file");
            }
            exports.names.push_back(*text);
        }
    }
    return exports;
}

Exports peExports(const Bytes &file) {
    const auto header = file.at<std::uint32_t>(0x3C);
    if (!header || file.at<std::uint32_t>(*header) != 0x00004550u) {  // "PE\0\0"
        return fail("not a PE file");
    }
    const std::uint64_t coff = *header + 4;
    const auto sectionCount = file.at<std::uint16_t>(coff + 2);
    const auto optionalSize = file.at<std::uint16_t>(coff + 16);
    const std::uint64_t optional = coff + 20;
    // 0x20B marks the 64-bit optional header. The offsets 108 and 112 used below hold for that
    // layout alone, as the 32-bit one places its directories earlier.
    if (!sectionCount || !optionalSize || file.at<std::uint16_t>(optional) != 0x20B) {
        return fail("not a PE32+ file");
    }
    const auto directories = file.at<std::uint32_t>(optional + 108);
    if (!directories) {
        return fail("the PE optional header cannot be read");
    }
    Exports exports;
    // No data directories, or an export address of zero, means a module that exports nothing: an
    // empty list without an error.
    if (*directories == 0) {
        return exports;
    }
    const auto exportRva = file.at<std::uint32_t>(optional + 112);
    if (!exportRva) {
        return fail("the PE data directories cannot be read");
    }
    if (*exportRva == 0) {
        return exports;
    }
    const std::uint64_t table = optional + *optionalSize;
    // Export tables hold addresses as loaded in memory, which must be mapped to file offsets
    // through the section that covers them. With a section at address 0x3000 whose raw data starts
    // at 0x1A00, address 0x3010 becomes 0x1A10.
    const auto toOffset = [&](std::uint32_t rva) -> std::optional<std::uint64_t> {
        for (std::uint16_t i = 0; i < *sectionCount; ++i) {
            const std::uint64_t section = table + std::uint64_t{i} * 40;
            const auto virtualSize = file.at<std::uint32_t>(section + 8);
            const auto address = file.at<std::uint32_t>(section + 12);
            const auto raw = file.at<std::uint32_t>(section + 20);
            if (!virtualSize || !address || !raw) {
                return std::nullopt;
            }
            if (rva >= *address && rva - *address < *virtualSize) {
                return std::uint64_t{*raw} + (rva - *address);
            }
        }
        return std::nullopt;
    };
    const std::optional<std::uint64_t> directory = toOffset(*exportRva);
    if (!directory) {
        return fail("the PE export table cannot be read");
    }
    // A count that cannot be read becomes 0 here, so the test below reads the field again to tell
    // it from a real zero. With no names the name table need not resolve.
    const std::uint32_t nameCount = file.at<std::uint32_t>(*directory + 24).value_or(0);
    const auto namesRva = file.at<std::uint32_t>(*directory + 32);
    const std::optional<std::uint64_t> names = namesRva ? toOffset(*namesRva) : std::nullopt;
    if (!file.at<std::uint32_t>(*directory + 24) || (nameCount > 0 && !names)) {
        return fail("the PE export table cannot be read");
    }
    for (std::uint32_t i = 0; i < nameCount; ++i) {
        // Two steps lead to a name: the table holds 4-byte addresses, and each of them needs its
        // own mapping to a file offset.
        const auto nameRva = file.at<std::uint32_t>(*names + std::uint64_t{i} * 4);
        const std::optional<std::uint64_t> name = nameRva ? toOffset(*nameRva) : std::nullopt;
        const std::optional<std::string> text = name ? file.text(*name) : std::nullopt;
        if (!text) {
            return fail("a PE export name cannot be read");
        }
        exports.names.push_back(*text);
    }
    return exports;
}

}  // namespace

Exports exportedNames(const std::string &bytes) {
    const Bytes file(bytes);
    // The literal is split because the E of ELF would otherwise be taken as another hex digit of
    // the escape. A file shorter than the magic compares unequal.
    if (bytes.compare(0, 4,
                      "\x7F"
                      "ELF") == 0) {
        return elfExports(file);
    }
    if (bytes.compare(0, 2, "MZ") == 0) {
        return peExports(file);
    }
    return fail("neither an ELF nor a PE file");
}

Exports exportedNames(const std::filesystem::path &module) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(module, error);
    std::ifstream in(module, std::ios::binary);
    // The size limit of 2 GiB is checked before the buffer is allocated.
    if (error || !in || size > (std::uintmax_t{1} << 31)) {
        return fail("cannot be read");
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // A read that comes up short, as when the file shrank after its size was taken, fails instead
    // of leaving zeros at the end.
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        return fail("cannot be read");
    }
    return exportedNames(bytes);
}

}  // namespace quorbel::validator
