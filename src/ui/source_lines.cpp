#include "ui/source_lines.h"

#include <fstream>
#include <vector>

namespace ambiora {
namespace {

// Reads little-endian fields from a span of bytes; once a read runs past the end, every read
// after it gives 0 and ok() turns false.
class Reader {
 public:
  explicit Reader(std::string_view bytes, size_t at = 0) : bytes_(bytes), at_(at) {
    if (at_ > bytes_.size()) fail();
  }

  bool ok() const { return ok_; }
  size_t at() const { return at_; }
  size_t left() const { return ok_ ? bytes_.size() - at_ : 0; }
  void fail() {
    ok_ = false;
    at_ = bytes_.size();
  }

  uint64_t fixed(size_t size) {
    if (left() < size) {
      fail();
      return 0;
    }
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i)
      value |= uint64_t(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i);
    at_ += size;
    return value;
  }
  uint8_t u8() { return uint8_t(fixed(1)); }
  uint16_t u16() { return uint16_t(fixed(2)); }
  uint32_t u32() { return uint32_t(fixed(4)); }

  uint64_t uleb() {
    uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
      if (left() == 0 || shift > 63) {
        fail();
        return 0;
      }
      const auto byte = static_cast<unsigned char>(bytes_[at_++]);
      value |= uint64_t(byte & 0x7f) << shift;
      if (!(byte & 0x80)) return value;
    }
  }
  int64_t sleb() {
    uint64_t value = 0;
    int shift = 0;
    for (;; shift += 7) {
      if (left() == 0 || shift > 63) {
        fail();
        return 0;
      }
      const auto byte = static_cast<unsigned char>(bytes_[at_++]);
      value |= uint64_t(byte & 0x7f) << shift;
      if (!(byte & 0x80)) {
        if (shift + 7 < 64 && (byte & 0x40)) value |= ~uint64_t(0) << (shift + 7);
        return static_cast<int64_t>(value);
      }
    }
  }
  // A NUL-terminated string.
  std::string_view text() {
    const size_t end = ok_ ? bytes_.find('\0', at_) : std::string_view::npos;
    if (end == std::string_view::npos) {
      fail();
      return {};
    }
    const std::string_view value = bytes_.substr(at_, end - at_);
    at_ = end + 1;
    return value;
  }
  void seek(size_t at) {
    if (!ok_ || at > bytes_.size())
      fail();
    else
      at_ = at;
  }
  void skip(uint64_t size) {
    if (left() < size) {
      fail();
      return;
    }
    at_ += size_t(size);
  }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

// The string at offset in a string section.
std::string_view string_at(std::string_view strings, uint64_t offset) {
  Reader reader(strings, offset < strings.size() ? size_t(offset) : strings.size() + 1);
  return reader.text();
}

std::string base_name(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// DWARF's numbers: forms of the version 5 entry formats, and the content they describe.
enum : uint64_t {
  kFormBlock2 = 0x03,
  kFormBlock4 = 0x04,
  kFormData2 = 0x05,
  kFormData4 = 0x06,
  kFormData8 = 0x07,
  kFormString = 0x08,
  kFormBlock = 0x09,
  kFormBlock1 = 0x0a,
  kFormData1 = 0x0b,
  kFormStrp = 0x0e,
  kFormUdata = 0x0f,
  kFormData16 = 0x1e,
  kFormLineStrp = 0x1f,
  kContentPath = 1,
};

struct UnitHeader {
  int version = 0;
  bool wide = false;  // 64-bit DWARF: offsets of 8 bytes
  int address_size = 8;
  int minimum_instruction_length = 1;
  int line_base = 0;
  int line_range = 1;
  int opcode_base = 1;
  std::vector<uint8_t> standard_lengths;
  std::vector<std::string_view> files;  // by the index the line program uses
};

// One entry field of a version 5 directory or file table: its path when it is one, skipped
// otherwise. False when the form is not understood.
bool read_entry_field(Reader& reader, const UnitHeader& unit, uint64_t form,
                      std::string_view line_strings, std::string_view& text) {
  const size_t offset_size = unit.wide ? 8 : 4;
  switch (form) {
    case kFormString:
      text = reader.text();
      return true;
    case kFormLineStrp:
      text = string_at(line_strings, reader.fixed(offset_size));
      return true;
    case kFormStrp:
      // The .debug_str section is not read: a name there stays unknown.
      reader.fixed(offset_size);
      text = {};
      return true;
    case kFormUdata:
      reader.uleb();
      return true;
    case kFormData1:
      reader.skip(1);
      return true;
    case kFormData2:
      reader.skip(2);
      return true;
    case kFormData4:
      reader.skip(4);
      return true;
    case kFormData8:
      reader.skip(8);
      return true;
    case kFormData16:
      reader.skip(16);
      return true;
    case kFormBlock:
      reader.skip(reader.uleb());
      return true;
    case kFormBlock1:
      reader.skip(reader.u8());
      return true;
    case kFormBlock2:
      reader.skip(reader.u16());
      return true;
    case kFormBlock4:
      reader.skip(reader.u32());
      return true;
  }
  return false;
}

// A version 5 table of directories or files; the path of each entry, in order.
bool read_entry_table(Reader& reader, const UnitHeader& unit, std::string_view line_strings,
                      std::vector<std::string_view>& paths) {
  const int format_count = reader.u8();
  std::vector<std::pair<uint64_t, uint64_t>> format;
  for (int i = 0; i < format_count && reader.ok(); ++i) {
    const uint64_t content = reader.uleb();
    format.emplace_back(content, reader.uleb());
  }
  const uint64_t count = reader.uleb();
  for (uint64_t i = 0; i < count && reader.ok(); ++i) {
    std::string_view path;
    for (const auto& [content, form] : format) {
      std::string_view text;
      if (!read_entry_field(reader, unit, form, line_strings, text)) return false;
      if (content == kContentPath) path = text;
    }
    paths.push_back(path);
  }
  return reader.ok();
}

bool read_unit_header(Reader& reader, std::string_view line_strings, UnitHeader& unit,
                      size_t& program_start, size_t& unit_end) {
  uint64_t length = reader.u32();
  if (length == 0xffffffff) {
    unit.wide = true;
    length = reader.fixed(8);
  } else if (length >= 0xfffffff0) {
    return false;
  }
  if (!reader.ok() || length > reader.left()) return false;
  unit_end = reader.at() + size_t(length);
  unit.version = reader.u16();
  if (unit.version < 2 || unit.version > 5) return false;
  if (unit.version >= 5) {
    unit.address_size = reader.u8();
    reader.u8();  // segment selector size
  }
  const uint64_t header_length = reader.fixed(unit.wide ? 8 : 4);
  if (!reader.ok() || header_length > unit_end - reader.at()) return false;
  program_start = reader.at() + size_t(header_length);
  unit.minimum_instruction_length = reader.u8();
  if (unit.version >= 4) reader.u8();  // operations per instruction: 1 on this processor
  reader.u8();                         // default is_stmt
  unit.line_base = static_cast<int8_t>(reader.u8());
  unit.line_range = reader.u8();
  unit.opcode_base = reader.u8();
  if (unit.line_range == 0 || unit.opcode_base == 0) return false;
  for (int i = 1; i < unit.opcode_base; ++i) unit.standard_lengths.push_back(reader.u8());
  if (unit.version >= 5) {
    std::vector<std::string_view> directories;
    if (!read_entry_table(reader, unit, line_strings, directories)) return false;
    return read_entry_table(reader, unit, line_strings, unit.files);
  }
  while (reader.ok() && !reader.text().empty()) {
  }                           // the include directories: only the files' names are wanted
  unit.files.emplace_back();  // files count from 1 before version 5
  while (reader.ok()) {
    const std::string_view name = reader.text();
    if (name.empty()) break;
    reader.uleb();  // directory
    reader.uleb();  // modification time
    reader.uleb();  // length
    unit.files.push_back(name);
  }
  return reader.ok();
}

// Runs one unit's line program; keeps in best the row whose range holds address, when it
// starts closer to it than best's.
void run_line_program(Reader& reader, const UnitHeader& unit, size_t unit_end, uint64_t address,
                      std::optional<SourcePosition>& best, uint64_t& best_start) {
  uint64_t row_address = 0;
  uint64_t file = 1;
  int64_t line = 1;
  // The last row emitted in this sequence.
  bool have_row = false;
  uint64_t previous_address = 0, previous_file = 0;
  int64_t previous_line = 0;
  auto emit = [&](bool end_sequence) {
    if (have_row && previous_address <= address && address < row_address &&
        (!best || previous_address >= best_start) && previous_file < unit.files.size() &&
        !unit.files[previous_file].empty() && previous_line > 0) {
      best = SourcePosition{base_name(unit.files[previous_file]), long(previous_line)};
      best_start = previous_address;
    }
    have_row = !end_sequence;
    previous_address = row_address;
    previous_file = file;
    previous_line = line;
  };
  auto advance = [&](uint64_t operations) {
    row_address += operations * uint64_t(unit.minimum_instruction_length);
  };
  while (reader.ok() && reader.at() < unit_end) {
    const int opcode = reader.u8();
    if (opcode >= unit.opcode_base) {
      const int adjusted = opcode - unit.opcode_base;
      advance(uint64_t(adjusted / unit.line_range));
      line += unit.line_base + adjusted % unit.line_range;
      emit(false);
      continue;
    }
    switch (opcode) {
      case 0: {  // an extended opcode
        const uint64_t length = reader.uleb();
        if (length == 0 || length > reader.left()) return;
        const size_t next = reader.at() + size_t(length);
        switch (reader.u8()) {
          case 1:  // end of a sequence
            emit(true);
            row_address = 0;
            file = 1;
            line = 1;
            break;
          case 2:  // set the address
            row_address = reader.fixed(size_t(length - 1) <= 8 ? size_t(length - 1) : 8);
            break;
        }
        reader.seek(next);
        break;
      }
      case 1:  // copy
        emit(false);
        break;
      case 2:
        advance(reader.uleb());
        break;
      case 3:
        line += reader.sleb();
        break;
      case 4:
        file = reader.uleb();
        break;
      case 8:  // add the address step of special opcode 255
        advance(uint64_t((255 - unit.opcode_base) / unit.line_range));
        break;
      case 9:
        row_address += reader.u16();
        break;
      default:
        // Column, statement, block, prologue and the rest: their operands are skipped.
        for (int i = 0; i < unit.standard_lengths[size_t(opcode - 1)]; ++i) reader.uleb();
        break;
    }
  }
}

}  // namespace

std::optional<SourcePosition> position_in_line_programs(std::string_view debug_line,
                                                        std::string_view line_strings,
                                                        uint64_t address) {
  std::optional<SourcePosition> best;
  uint64_t best_start = 0;
  Reader reader(debug_line);
  while (reader.ok() && reader.left() > 0) {
    UnitHeader unit;
    size_t program_start = 0, unit_end = 0;
    Reader header = reader;
    if (!read_unit_header(header, line_strings, unit, program_start, unit_end)) break;
    Reader program(debug_line.substr(0, unit_end), program_start);
    run_line_program(program, unit, unit_end, address, best, best_start);
    reader.seek(unit_end);
  }
  return best;
}

namespace {

// The bytes of the file from offset, at most size of them; shorter when the file ends first.
std::string read_at(std::ifstream& file, uint64_t offset, uint64_t size) {
  std::string bytes;
  file.clear();
  file.seekg(std::streamoff(offset));
  if (!file) return bytes;
  bytes.resize(size_t(size));
  file.read(bytes.data(), std::streamsize(size));
  bytes.resize(size_t(file.gcount()));
  return bytes;
}

// The line sections in memory are much smaller than this; anything larger is damage.
constexpr uint64_t kLargestSection = 512ull * 1024 * 1024;

}  // namespace

std::optional<SourcePosition> position_in_program_file(const std::filesystem::path& program,
                                                       uint64_t offset) {
  std::ifstream file(program, std::ios::binary);
  if (!file) return std::nullopt;
  const std::string dos = read_at(file, 0, 64);
  Reader dos_header(dos, 0x3c);
  const uint32_t pe_at = dos_header.u32();
  if (!dos_header.ok() || dos.compare(0, 2, "MZ") != 0) return std::nullopt;
  // The signature, the file header, and the start of the optional header.
  const std::string headers = read_at(file, pe_at, 4 + 20 + 32);
  if (headers.compare(0, 4, std::string_view("PE\0\0", 4)) != 0) return std::nullopt;
  Reader header(headers, 4);
  header.u16();  // machine
  const uint16_t section_count = header.u16();
  header.u32();  // time stamp
  const uint32_t symbols_at = header.u32();
  const uint32_t symbol_count = header.u32();
  const uint16_t optional_size = header.u16();
  header.u16();  // characteristics
  const uint16_t magic = header.u16();
  uint64_t image_base = 0;
  if (magic == 0x20b) {  // PE32+
    header.skip(22);
    image_base = header.fixed(8);
  } else if (magic == 0x10b) {  // PE32
    header.skip(26);
    image_base = header.u32();
  } else {
    return std::nullopt;
  }
  if (!header.ok()) return std::nullopt;
  const uint64_t sections_at = uint64_t(pe_at) + 4 + 20 + optional_size;
  const std::string table = read_at(file, sections_at, uint64_t(section_count) * 40);
  if (table.size() != size_t(section_count) * 40) return std::nullopt;
  // Names longer than eight characters are "/" and an offset into the string table, which
  // follows the symbols.
  const uint64_t strings_at = uint64_t(symbols_at) + uint64_t(symbol_count) * 18;
  const std::string strings_size = symbols_at ? read_at(file, strings_at, 4) : std::string();
  Reader strings_header(strings_size);
  const uint32_t strings_length = strings_header.u32();
  const std::string strings = strings_header.ok() && strings_length <= kLargestSection
                                  ? read_at(file, strings_at, strings_length)
                                  : std::string();
  std::string debug_line, line_strings;
  for (uint16_t i = 0; i < section_count; ++i) {
    Reader section(std::string_view(table).substr(size_t(i) * 40, 40));
    std::string name(table.data() + size_t(i) * 40, 8);
    name.resize(name.find('\0') == std::string::npos ? 8 : name.find('\0'));
    if (name.size() > 1 && name[0] == '/') {
      const std::string digits = name.substr(1);
      if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
      name = std::string(string_at(strings, std::stoull(digits)));
    }
    section.skip(8);
    const uint32_t virtual_size = section.u32();
    section.u32();  // virtual address
    const uint32_t raw_size = section.u32();
    const uint32_t raw_at = section.u32();
    const uint64_t size = virtual_size && virtual_size < raw_size ? virtual_size : raw_size;
    if (size > kLargestSection) continue;
    if (name == ".debug_line") debug_line = read_at(file, raw_at, size);
    if (name == ".debug_line_str") line_strings = read_at(file, raw_at, size);
  }
  if (debug_line.empty()) return std::nullopt;
  return position_in_line_programs(debug_line, line_strings, image_base + offset);
}

}  // namespace ambiora
