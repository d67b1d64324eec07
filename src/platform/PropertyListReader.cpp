/*
 * Decodes property lists from raw bytes into PropertyListValue, choosing the binary or the XML
 * reader by the "bplist" prefix. The binary reader reads the 32-byte trailer, checks the widths,
 * counts and table position against the data, then decodes the top object recursively, following
 * references through the offset table. The XML reader walks a QXmlStreamReader token by token,
 * refuses entity declarations and references, and decodes the one element inside <plist>. Both
 * count depth and decoded values against PropertyListReader's bounds, keep only Booleans, numbers,
 * strings and arrays (everything else as Other), and turn any violation into none.
 */
#include "platform/PropertyListReader.h"

#include <QXmlStreamReader>

#include <cmath>
#include <cstring>
#include <limits>

namespace quillfern {

// Integers widen to double, so one above 2^53 may round, e.g. 2^53 + 1 comes back as 2^53.
std::optional<double> PropertyListValue::number() const
{
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        return static_cast<double>(*integer);
    if (const auto* real = std::get_if<double>(&value))
        return *real;
    return std::nullopt;
}

namespace {

// ---- binary -------------------------------------------------------------------------------------

class BinaryReader {
public:
    // Only a pointer into `data` is kept, so the byte array must outlive the reader; readBinary
    // uses the reader within one call.
    explicit BinaryReader(const QByteArray& data)
        : bytes_(reinterpret_cast<const unsigned char*>(data.constData()))
        , size_(static_cast<std::uint64_t>(data.size()))
    {
    }

    std::optional<PropertyListValue> read()
    {
        static constexpr std::uint64_t kHeader = 8;
        static constexpr std::uint64_t kTrailer = 32;
        // The smallest accepted input is the 8-byte header, one object byte and the trailer: 41
        // bytes.
        if (size_ < kHeader + 1 + kTrailer || std::memcmp(bytes_, "bplist00", kHeader) != 0)
            return std::nullopt;
        const std::uint64_t trailer = size_ - kTrailer;
        // Trailer bytes 6 and 7 give the width of an offset-table entry and of an object
        // reference; three big-endian 8-byte fields follow: object count, top object index and
        // offset-table start.
        offsetSize_ = bytes_[trailer + 6];
        refSize_ = bytes_[trailer + 7];
        objectCount_ = bigEndian(trailer + 8, 8);
        const std::uint64_t top = bigEndian(trailer + 16, 8);
        tableOffset_ = bigEndian(trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8)
            return std::nullopt;
        // The top index must name an entry of the table, so an empty table is refused as well.
        if (objectCount_ == 0 || top >= objectCount_)
            return std::nullopt;
        // Objects lie between the header and the offset table, which ends at the trailer.
        if (tableOffset_ < kHeader || tableOffset_ > trailer)
            return std::nullopt;
        // objectCount_ entries of offsetSize_ bytes must fit between the table start and the
        // trailer; dividing rather than multiplying keeps a huge count from overflowing, e.g. a
        // 10-byte gap with 2-byte entries allows at most 5 objects.
        if (objectCount_ > (trailer - tableOffset_) / offsetSize_)
            return std::nullopt;
        // A reference of refSize_ bytes can name at most 2^(8 * refSize_) objects (256 for one
        // byte); for 8-byte references the shift would be out of range, so they are not checked.
        if (refSize_ < 8 && objectCount_ > (std::uint64_t(1) << (8 * refSize_)))
            return std::nullopt;
        return object(top, 0);
    }

private:
    // Most significant byte first, e.g. bytes 01 02 give 0x0102; there is no bound check here, so
    // every caller first checks its range with fits or the trailer checks in read().
    std::uint64_t bigEndian(std::uint64_t at, unsigned length) const
    {
        std::uint64_t result = 0;
        for (unsigned i = 0; i < length; ++i)
            result = (result << 8) | bytes_[at + i];
        return result;
    }

    // The object's start, checked to lie inside the object area.
    std::optional<std::uint64_t> objectOffset(std::uint64_t index) const
    {
        if (index >= objectCount_)
            return std::nullopt;
        // The entry lies before the trailer by read()'s checks; the offset it holds must fall
        // after the header and before the table.
        const std::uint64_t offset = bigEndian(tableOffset_ + index * offsetSize_, offsetSize_);
        if (offset < 8 || offset >= tableOffset_)
            return std::nullopt;
        return offset;
    }

    // Whether `length` bytes starting at `at` lie inside the object area.
    bool fits(std::uint64_t at, std::uint64_t length) const
    {
        // Written as a subtraction so that at + length cannot overflow; with the table at 100, 4
        // bytes at 96 fit and 4 bytes at 97 do not.
        return at <= tableOffset_ && length <= tableOffset_ - at;
    }

    // The element count that follows a marker whose low nibble is `nibble`; `at` moves past it.
    std::optional<std::uint64_t> count(unsigned nibble, std::uint64_t& at) const
    {
        // A nibble below 15 is the count itself; 15 means an integer object follows whose marker
        // 0x1n gives 2^n bytes, n at most 3, e.g. bytes 10 2A give 42 and move `at` by 2.
        if (nibble != 0xF)
            return nibble;
        if (!fits(at, 1))
            return std::nullopt;
        const unsigned marker = bytes_[at];
        if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3)
            return std::nullopt;
        const unsigned length = 1u << (marker & 0x0F);
        if (!fits(at + 1, length))
            return std::nullopt;
        const std::uint64_t result = bigEndian(at + 1, length);
        at += 1 + length;
        return result;
    }

    std::optional<PropertyListValue> object(std::uint64_t index, int depth)
    {
        // decoded_ lives for the whole read, so an object reached through several references
        // counts each time; together with the depth limit this bounds the work even when
        // references loop back.
        if (depth > PropertyListReader::kMaximumDepth || ++decoded_ > PropertyListReader::kMaximumValues)
            return std::nullopt;
        const auto start = objectOffset(index);
        if (!start)
            return std::nullopt;
        std::uint64_t at = *start;
        // The marker byte is inside the object area because objectOffset placed `at` before the
        // table.
        const unsigned marker = bytes_[at++];
        const unsigned type = marker >> 4;
        const unsigned nibble = marker & 0x0F;
        switch (type) {
        case 0x0:
            // In this type only 0x08 (false), 0x09 (true) and 0x00 (kept as Other) are accepted.
            if (marker == 0x08)
                return PropertyListValue{false};
            if (marker == 0x09)
                return PropertyListValue{true};
            if (marker == 0x00)
                return PropertyListValue{PropertyListValue::Other{}};
            return std::nullopt;
        case 0x1: {
            if (nibble > 4)
                return std::nullopt;
            // 2^nibble bytes: 1, 2, 4, 8 or 16.
            const unsigned length = 1u << nibble;
            if (!fits(at, length))
                return std::nullopt;
            if (length == 16) {
                // 128-bit integers carry values beyond 64 bits; a high half that only extends the
                // sign of the low one still names a 64-bit value.
                const std::uint64_t high = bigEndian(at, 8);
                const std::uint64_t low = bigEndian(at + 8, 8);
                // E.g. -1 has all bits set in both halves: low's top bit is set, high is all ones,
                // so -1 comes back; a zero high half with low's top bit set names a value above
                // the int64 range and becomes Other.
                const bool negative = (low >> 63) != 0;
                if (high != (negative ? ~std::uint64_t(0) : 0))
                    return PropertyListValue{PropertyListValue::Other{}};
                return PropertyListValue{static_cast<std::int64_t>(low)};
            }
            // E.g. a single byte FF gives 255, while eight FF bytes give -1.
            const std::uint64_t raw = bigEndian(at, length);
            // 1, 2 and 4 bytes are unsigned; 8 bytes are two's complement.
            return PropertyListValue{static_cast<std::int64_t>(raw)};
        }
        case 0x2: {
            // Nibble 2 reads a 4-byte and nibble 3 an 8-byte IEEE value; the bytes are assembled
            // big-endian and their bits copied into the host type, and any other nibble or a short
            // payload gives none.
            if (nibble == 2 && fits(at, 4)) {
                const auto raw = static_cast<std::uint32_t>(bigEndian(at, 4));
                float value;
                std::memcpy(&value, &raw, sizeof value);
                return PropertyListValue{static_cast<double>(value)};
            }
            if (nibble == 3 && fits(at, 8)) {
                const std::uint64_t raw = bigEndian(at, 8);
                double value;
                std::memcpy(&value, &raw, sizeof value);
                return PropertyListValue{value};
            }
            return std::nullopt;
        }
        case 0x3:
            // Only marker 0x33 with 8 bytes of payload is accepted; the value itself is not
            // decoded.
            if (marker != 0x33 || !fits(at, 8))
                return std::nullopt;
            return PropertyListValue{PropertyListValue::Other{}};
        case 0x4: {
            // The payload is only checked to lie inside the object area; its bytes are not kept.
            const auto length = count(nibble, at);
            if (!length || !fits(at, *length))
                return std::nullopt;
            return PropertyListValue{PropertyListValue::Other{}};
        }
        case 0x5: {
            const auto length = count(nibble, at);
            if (!length || !fits(at, *length))
                return std::nullopt;
            // Every byte must be at most 0x7F, so reading them as Latin-1 gives the same
            // characters as ASCII.
            const char* text = reinterpret_cast<const char*>(bytes_ + at);
            for (std::uint64_t i = 0; i < *length; ++i) {
                if (static_cast<unsigned char>(text[i]) > 0x7F)
                    return std::nullopt;
            }
            return PropertyListValue{QString::fromLatin1(text, static_cast<qsizetype>(*length))};
        }
        case 0x6: {
            const auto units = count(nibble, at);
            // The count is in 16-bit units; bounding it by half the object area first keeps units
            // * 2 from overflowing before fits checks it.
            if (!units || *units > tableOffset_ / 2 || !fits(at, *units * 2))
                return std::nullopt;
            // Units are copied one by one, so a character outside the basic plane stays two QChar
            // values, as in the data.
            QString text(static_cast<qsizetype>(*units), Qt::Uninitialized);
            for (std::uint64_t i = 0; i < *units; ++i)
                text[static_cast<qsizetype>(i)] = QChar(static_cast<char16_t>(bigEndian(at + 2 * i, 2)));
            return PropertyListValue{std::move(text)};
        }
        case 0x8:
            // nibble + 1 bytes of payload are checked to fit and otherwise ignored.
            if (!fits(at, nibble + 1u))
                return std::nullopt;
            return PropertyListValue{PropertyListValue::Other{}};
        case 0xA:
        case 0xC:
        case 0xD: {
            const auto elements = count(nibble, at);
            // Type 0xD lists all key references before all value references, so it holds two
            // references per entry; 0xA and 0xC hold one.
            const std::uint64_t perElement = type == 0xD ? 2 : 1;
            // Dividing first keeps elements * refSize_ * perElement from overflowing inside fits;
            // refSize_ is at least 1, so the divisor is never zero.
            if (!elements || *elements > tableOffset_ / (refSize_ * perElement)
                || !fits(at, *elements * refSize_ * perElement))
                return std::nullopt;
            PropertyListValue::Array array;
            // Every referenced object is decoded, even for 0xC and 0xD whose contents are dropped,
            // so a bad reference anywhere fails the whole read.
            for (std::uint64_t i = 0; i < *elements * perElement; ++i) {
                const std::uint64_t reference = bigEndian(at + i * refSize_, refSize_);
                auto element = object(reference, depth + 1);
                if (!element)
                    return std::nullopt;
                if (type == 0xA)
                    array.push_back(std::move(*element));
            }
            if (type == 0xA)
                return PropertyListValue{std::move(array)};
            return PropertyListValue{PropertyListValue::Other{}};
        }
        default:
            return std::nullopt;
        }
    }

    const unsigned char* bytes_;
    std::uint64_t size_;
    unsigned offsetSize_ = 0;
    unsigned refSize_ = 0;
    std::uint64_t objectCount_ = 0;
    std::uint64_t tableOffset_ = 0;
    // Values decoded so far in this read, compared against kMaximumValues.
    int decoded_ = 0;
};

// ---- XML ----------------------------------------------------------------------------------------

class XmlReader {
public:
    explicit XmlReader(const QByteArray& data)
        : xml_(data)
    {
    }

    std::optional<PropertyListValue> read()
    {
        // Seek the root element, refusing documents that declare entities of their own.
        while (!xml_.atEnd()) {
            const auto token = xml_.readNext();
            // A DTD with entity declarations of its own ends the read before any entity could be
            // used, and any entity reference is refused too.
            if (token == QXmlStreamReader::DTD && !xml_.entityDeclarations().isEmpty())
                return std::nullopt;
            if (token == QXmlStreamReader::EntityReference)
                return std::nullopt;
            if (token == QXmlStreamReader::StartElement)
                break;
        }
        // The first element must be <plist>; a document without any element also ends here, since
        // the last token is then not a start element.
        if (xml_.tokenType() != QXmlStreamReader::StartElement || xml_.name() != u"plist")
            return std::nullopt;
        // An empty <plist/> finds no start element and gives none.
        if (!nextElement())
            return std::nullopt;
        // value() consumes its element through the end tag, so for a single value the next token
        // is </plist>; a second value makes nextElement true and fails the read.
        auto result = value(0);
        if (!result)
            return std::nullopt;
        // Nothing but the end of </plist> may follow.
        if (nextElement() || xml_.hasError() || xml_.tokenType() != QXmlStreamReader::EndElement
            || xml_.name() != u"plist")
            return std::nullopt;
        // Only comments, white space and the like may follow </plist>; reading to the end also
        // lets the stream report malformed trailing bytes through hasError.
        while (!xml_.atEnd()) {
            const auto token = xml_.readNext();
            if (token == QXmlStreamReader::StartElement || token == QXmlStreamReader::EntityReference)
                return std::nullopt;
        }
        if (xml_.hasError())
            return std::nullopt;
        return result;
    }

private:
    // Moves to the next start element; false at an end element, at the end or on an error. Text
    // other than white space between elements is an error.
    bool nextElement()
    {
        // Both an end element and an error return false; failed_ is what tells them apart for the
        // callers.
        while (!xml_.atEnd()) {
            switch (xml_.readNext()) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
                return false;
            case QXmlStreamReader::Characters:
                if (!xml_.isWhitespace()) {
                    failed_ = true;
                    return false;
                }
                break;
            case QXmlStreamReader::EntityReference:
            case QXmlStreamReader::Invalid:
            case QXmlStreamReader::DTD:
                failed_ = true;
                return false;
            default:
                break;
            }
        }
        return false;
    }

    // The text content of a leaf element; none when it holds elements or entity references.
    std::optional<QString> text()
    {
        // Adjacent character tokens are joined and comments skipped, e.g.
        // <string>a<!--x-->b</string> gives "ab"; a child element or any other token gives none.
        QString result;
        while (!xml_.atEnd()) {
            switch (xml_.readNext()) {
            case QXmlStreamReader::Characters:
                result += xml_.text();
                break;
            case QXmlStreamReader::EndElement:
                return result;
            case QXmlStreamReader::Comment:
                break;
            default:
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // Reads the element the reader stands on, up to and including its end.
    std::optional<PropertyListValue> value(int depth)
    {
        // failed_ is checked first so that nothing more is read once nextElement has met an error.
        if (failed_ || depth > PropertyListReader::kMaximumDepth || ++decoded_ > PropertyListReader::kMaximumValues)
            return std::nullopt;
        const QString name = xml_.name().toString();
        if (name == u"true" || name == u"false") {
            const auto content = text();
            // <true/> and <false/> may hold only white space.
            if (!content || !content->trimmed().isEmpty())
                return std::nullopt;
            return PropertyListValue{name == u"true"};
        }
        if (name == u"integer") {
            const auto content = text();
            if (!content)
                return std::nullopt;
            bool ok = false;
            // Base 10 only, after trimming; a number outside the qlonglong range, such as
            // 9223372036854775808, makes toLongLong fail and the value none.
            const qlonglong number = content->trimmed().toLongLong(&ok, 10);
            if (!ok)
                return std::nullopt;
            return PropertyListValue{static_cast<std::int64_t>(number)};
        }
        if (name == u"real") {
            const auto content = text();
            if (!content)
                return std::nullopt;
            const QString trimmed = content->trimmed();
            bool ok = false;
            double number = trimmed.toDouble(&ok);
            if (!ok) {
                const QString lower = trimmed.toLower();
                if (lower == u"nan")
                    number = std::numeric_limits<double>::quiet_NaN();
                else if (lower == u"inf" || lower == u"+inf" || lower == u"infinity")
                    number = std::numeric_limits<double>::infinity();
                else if (lower == u"-inf" || lower == u"-infinity")
                    number = -std::numeric_limits<double>::infinity();
                else
                    return std::nullopt;
            }
            return PropertyListValue{number};
        }
        if (name == u"string") {
            auto content = text();
            if (!content)
                return std::nullopt;
            return PropertyListValue{std::move(*content)};
        }
        // Their content must only be plain text; it is not decoded.
        if (name == u"data" || name == u"date") {
            if (!text())
                return std::nullopt;
            return PropertyListValue{PropertyListValue::Other{}};
        }
        if (name == u"array") {
            PropertyListValue::Array array;
            // Each element is read at depth + 1; the loop stops at </array> or on an error, which
            // failed_ and the token type tell apart.
            while (nextElement()) {
                auto element = value(depth + 1);
                if (!element)
                    return std::nullopt;
                array.push_back(std::move(*element));
            }
            if (failed_ || xml_.tokenType() != QXmlStreamReader::EndElement)
                return std::nullopt;
            return PropertyListValue{std::move(array)};
        }
        if (name == u"dict") {
            // Keys and values alternate: expectKey flips after each element, so a dict that ends
            // after a key, such as <key>a</key><integer>1</integer><key>b</key>, is refused; keys
            // and values are checked but not kept.
            bool expectKey = true;
            while (nextElement()) {
                if (expectKey) {
                    if (xml_.name() != u"key" || !text())
                        return std::nullopt;
                } else if (!value(depth + 1)) {
                    return std::nullopt;
                }
                expectKey = !expectKey;
            }
            if (failed_ || !expectKey || xml_.tokenType() != QXmlStreamReader::EndElement)
                return std::nullopt;
            return PropertyListValue{PropertyListValue::Other{}};
        }
        // Any element name not handled above gives none.
        return std::nullopt;
    }

    QXmlStreamReader xml_;
    bool failed_ = false;
    int decoded_ = 0;
};

} // namespace

// The "bplist" prefix alone picks the binary reader, and that reader needs the full "bplist00"
// header, so another version there gives none instead of an XML attempt.
std::optional<PropertyListValue> PropertyListReader::read(const QByteArray& data)
{
    if (data.startsWith("bplist"))
        return readBinary(data);
    return readXml(data);
}

std::optional<PropertyListValue> PropertyListReader::readBinary(const QByteArray& data)
{
    return BinaryReader(data).read();
}

std::optional<PropertyListValue> PropertyListReader::readXml(const QByteArray& data)
{
    // Empty input gives none without starting a stream reader.
    if (data.isEmpty())
        return std::nullopt;
    return XmlReader(data).read();
}

} // namespace quillfern
