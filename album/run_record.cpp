/*
 * Keeps, per album, a text record of the outputs a run wrote: each output's host path, its shape,
 * the identities of its source and output files, and two hashes. load hands the earlier file to
 * parse, which fills earlier_ only when the seal and header lines all match. During a run, put and
 * forget set or drop current entries and mark their paths as reached. keepUnreached then carries
 * over earlier entries that were never reached, and save writes current_ through serialize.
 */
#include "album/run_record.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <jpeglib.h>
#include <set>
#include <string_view>
#include <vector>

namespace ombrel {

namespace {

// parse rejects any record whose first line differs, so a change to the layout needs a new line
// here.
constexpr std::string_view kFormatLine = "ombrel-photo-album run record 2";

// Outputs made by another build may differ byte for byte (another encoder, another library), so
// a record of another engine is not used at all.
std::string engineLine() {
    std::string line =
        std::string("engine ") + OMBREL_VERSION + " jpeg " + std::to_string(JPEG_LIB_VERSION);
#ifdef LIBJPEG_TURBO_VERSION_NUMBER
    line += " turbo " + std::to_string(LIBJPEG_TURBO_VERSION_NUMBER);
#endif
    return line;
}

// Standard 64-bit FNV-1a, used both to name the record file after the album path and to seal the
// record's text.
std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Always 16 lowercase hex digits, zero-padded, which lets parse require exactly 16 characters in
// each hash field.
std::string hex(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// Tabs and line ends separate the fields, so they and the escape itself are written as %XX.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
            char code[4];
            // For example, a tab becomes "%09" and a percent sign becomes "%25".
            std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(c));
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

// Returns nullopt when a '%' is not followed by two hex digits, for example a trailing "%4".
std::optional<std::string> unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        unsigned value = 0;
        if (i + 2 >= text.size() ||
            std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16).ptr !=
                text.data() + i + 3)
            return std::nullopt;
        out += static_cast<char>(value);
        i += 2;
    }
    return out;
}

// Empty parts are kept, so "a  b" gives three parts and empty text gives one empty part; callers
// check the counts and reject the empty fields.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

std::string identityText(const FileIdentity& identity) {
    return std::to_string(identity.device) + " " + std::to_string(identity.inode) + " " +
           std::to_string(identity.size) + " " + std::to_string(identity.modifiedNs) + " " +
           std::to_string(identity.changedNs);
}

// The whole text must be the number. Empty text is rejected, since split can yield empty parts.
template <typename Number> bool parseNumber(std::string_view text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Empty text is not rejected here; parse checks for 16 characters before calling this.
bool parseHex(std::string_view text, std::uint64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return error == std::errc() && end == text.data() + text.size();
}

// Expects exactly five numbers in the order identityText writes them.
std::optional<FileIdentity> parseIdentity(std::string_view text) {
    const std::vector<std::string_view> parts = split(text, ' ');
    FileIdentity identity;
    if (parts.size() != 5 || !parseNumber(parts[0], identity.device) ||
        !parseNumber(parts[1], identity.inode) || !parseNumber(parts[2], identity.size) ||
        !parseNumber(parts[3], identity.modifiedNs) || !parseNumber(parts[4], identity.changedNs))
        return std::nullopt;
    return identity;
}

} // namespace

RunRecord::RunRecord(HostFiles& files, std::string recordFolder, std::string albumHostPath)
    : files_(&files), recordFolder_(std::move(recordFolder)),
      albumHostPath_(std::move(albumHostPath)) {}

std::string RunRecord::path() const {
    // Gives each album host path its own file, for example
    // "<folder>/album-0123456789abcdef.record".
    return recordFolder_ + "/album-" + hex(fnv1a(albumHostPath_)) + ".record";
}

// If the file is missing, unreadable or rejected by parse, earlier_ stays empty, so no output has
// an earlier record.
void RunRecord::load() {
    earlier_.clear();
    if (const std::optional<std::string> bytes = files_->readHostFile(path()))
        parse(*bytes);
}

int RunRecord::save() const {
    // errno is cleared first, so only an error raised by the calls below is reported. A failure
    // that sets none is reported as EIO, and success returns 0.
    errno = 0;
    if (files_->createHostFolders(recordFolder_, true) &&
        files_->replaceHostFile(path(), serialize()))
        return 0;
    return errno != 0 ? errno : EIO;
}

const OutputRecord* RunRecord::earlier(const std::string& outputHostPath) const {
    const auto found = earlier_.find(outputHostPath);
    return found == earlier_.end() ? nullptr : &found->second;
}

void RunRecord::put(const std::string& outputHostPath, const OutputRecord& record) {
    current_[outputHostPath] = record;
    // Marking the path as reached stops keepUnreached from bringing back its earlier entry.
    reached_.insert(outputHostPath);
}

void RunRecord::forget(const std::string& outputHostPath) {
    current_.erase(outputHostPath);
    // A forgotten path is also marked as reached, so its earlier entry stays dropped instead of
    // being carried over.
    reached_.insert(outputHostPath);
}

const OutputRecord* RunRecord::now(const std::string& outputHostPath) const {
    const auto found = current_.find(outputHostPath);
    return found == current_.end() ? nullptr : &found->second;
}

void RunRecord::keepUnreached() {
    for (const auto& [path, record] : earlier_)
        if (!reached_.count(path))
            current_.insert({path, record});
}

std::string RunRecord::serialize() const {
    std::string text;
    text += kFormatLine;
    // Three header lines: format, engine and album. parse checks each one.
    text += "\n" + engineLine() + "\nalbum\t" + escaped(albumHostPath_) + "\n";
    for (const auto& [path, record] : current_) {
        // "-" stands for an output with no identity.
        text += "output\t" + escaped(path) + "\t" + escaped(record.shape) + "\t" +
                identityText(record.source) + "\t" +
                (record.output ? identityText(*record.output) : std::string("-")) + "\t" +
                hex(record.sourceHash) + "\t" + hex(record.outputHash) + "\n";
    }
    // Seals the entry count and a hash of every line before it, header included.
    text += "end " + std::to_string(current_.size()) + " " + hex(fnv1a(text)) + "\n";
    return text;
}

bool RunRecord::parse(const std::string& bytes) {
    earlier_.clear();
    // The last line seals everything before it: a short or altered file fails here.
    if (bytes.empty() || bytes.back() != '\n')
        return false;
    // Searching back from size - 2 skips the final newline and finds the one that ends the last
    // body line. The text after it is the seal.
    const std::size_t lastLine = bytes.rfind('\n', bytes.size() - 2);
    if (lastLine == std::string::npos)
        return false;
    const std::string_view body = std::string_view(bytes).substr(0, lastLine + 1);
    const std::vector<std::string_view> seal =
        split(std::string_view(bytes).substr(lastLine + 1, bytes.size() - lastLine - 2), ' ');
    std::size_t count = 0;
    if (seal.size() != 3 || seal[0] != "end" || !parseNumber(seal[1], count) ||
        seal[2] != hex(fnv1a(body)))
        return false;

    // The body's trailing newline is dropped so that split yields no empty last line. Three header
    // lines plus one line per output must give count + 3 lines.
    std::vector<std::string_view> lines = split(body.substr(0, body.size() - 1), '\n');
    if (lines.size() != count + 3 || lines[0] != kFormatLine || lines[1] != engineLine() ||
        lines[2] != "album\t" + escaped(albumHostPath_))
        return false;
    std::map<std::string, OutputRecord> entries;
    for (std::size_t i = 3; i < lines.size(); ++i) {
        const std::vector<std::string_view> fields = split(lines[i], '\t');
        if (fields.size() != 7 || fields[0] != "output")
            return false;
        const auto path = unescaped(fields[1]);
        const auto shape = unescaped(fields[2]);
        const auto source = parseIdentity(fields[3]);
        OutputRecord record;
        if (!path || !shape || !source || fields[5].size() != 16 || fields[6].size() != 16 ||
            !parseHex(fields[5], record.sourceHash) || !parseHex(fields[6], record.outputHash))
            return false;
        record.shape = *shape;
        record.source = *source;
        if (fields[4] != "-") {
            record.output = parseIdentity(fields[4]);
            if (!record.output)
                return false;
        }
        entries[*path] = std::move(record);
    }
    // earlier_ is set only after every line parses, so a bad line leaves it empty.
    earlier_ = std::move(entries);
    return true;
}

} // namespace ombrel
