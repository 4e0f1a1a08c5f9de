#pragma once

// The bare bones of a PDF 1.4 file: numbered objects written one after
// another to a file, Flate-compressed streams, and the cross-reference table
// at the end. Also the few syntax helpers the page and font writers share:
// numbers, names, text strings, all appended to a byte buffer.

#include "platform/core/save_file.h"
#include "platform/report/run/spilled_numbers.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::report::pdf {

// PDF syntax is built in a std::string: appending keeps the capacity, and
// clearing for the next page frees nothing.
using Buffer = std::string;

void appendInt(Buffer& out, long long value);
// A reference to object `id`: "id 0 R".
void appendReference(Buffer& out, int id);
// At most four decimals, no trailing zeros, no exponent.
void appendReal(Buffer& out, double value);
// "r g b" from 0..255 components, three decimals.
void appendColor(Buffer& out, unsigned red, unsigned green, unsigned blue);
// A 16-bit value as four upper-case hex digits.
void appendHex4(Buffer& out, unsigned value);
// A text string (document information): UTF-16 with its byte-order mark, in hex.
void appendTextString(Buffer& out, const QString& text);
// A name with the characters PDF names cannot hold escaped.
void appendName(Buffer& out, std::string_view name);

class Document {
public:
    // `offsetMemoryBudget`: the bytes of object offsets held in memory
    // before the rest go to a temporary file.
    explicit Document(qint64 offsetMemoryBudget = detail::SpilledNumbers::kDefaultMemoryBudget);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Starts the file beside `fileName` (see SaveFile); false when it cannot
    // be written.
    bool open(const QString& fileName);
    // Drops what was written: for a document that failed half way. A file
    // at `fileName` stays as it was.
    void discard();
    // Writes the cross-reference table and trailer, and the file takes the
    // place of `fileName`; false when a write failed. The file identifier
    // comes from the file's name and the moment it was made.
    bool finish(int catalog, int info, const QDateTime& created);

    // A number for an object written later (possibly after objects that
    // refer to it).
    int reserve();
    // Writes object `id` with the given body ("<< ... >>" or any value).
    void writeObject(int id, std::string_view body);
    // The same for a body written in parts (a long array need not be held
    // whole): beginObject, the parts, endObject.
    void beginObject(int id);
    void writePart(std::string_view bytes) { write(bytes); }
    void endObject();
    // Writes a stream object: `dictionary` holds the entries besides
    // /Length and /Filter (may be empty); `data` is compressed when asked,
    // with Flate at libdeflate's fastest level: pages are written once and
    // read rarely, so the slightly larger output is worth the several times
    // shorter run (and libdeflate's fastest level compresses better than
    // zlib's, in about half its time).
    void writeStream(int id, std::string_view dictionary, std::string_view data, bool compress = true);
    // A stream whose data is already Flate-compressed.
    void writeCompressedStream(int id, std::string_view dictionary, std::string_view compressed);

    // False once a write has failed; writing goes on quietly until the caller looks.
    bool ok() const { return m_ok; }

private:
    void write(std::string_view bytes);
    // `filter`: the /Filter entry with its leading space, or empty.
    void writeStreamObject(int id, std::string_view dictionary, std::string_view filter, std::string_view data);

    std::unique_ptr<SaveFile> m_file;
    long long m_offset = 0;
    // Per object id - 1; -1 until written. Held a few thousand at a time:
    // a long document's table goes to a temporary file.
    detail::SpilledNumbers m_offsets;
    bool m_ok = true;
    Buffer m_scratch;
    struct Compressor;
    std::unique_ptr<Compressor> m_compressor;
};

} // namespace platform::report::pdf
