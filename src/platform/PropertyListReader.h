#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace quillfern {

// One decoded property-list value. Dictionaries, data, dates and the like are kept only as "other":
// the program never needs their contents.
struct PropertyListValue {
    struct Other {
        friend bool operator==(Other, Other) = default;
    };
    using Array = std::vector<PropertyListValue>;

    std::variant<Other, bool, std::int64_t, double, QString, Array> value;

    bool isNumber() const { return std::holds_alternative<std::int64_t>(value) || std::holds_alternative<double>(value); }
    // The number as a double, or none for anything else.
    std::optional<double> number() const;

    friend bool operator==(const PropertyListValue&, const PropertyListValue&) = default;
};

// Reads binary ("bplist00") and XML property lists from untrusted bytes. Every offset, reference,
// count and length is checked against the data; nesting and the number of decoded values are
// bounded, so shared or cyclic references cannot blow up. Anything malformed gives none.
class PropertyListReader {
public:
    static constexpr int kMaximumDepth = 32;
    static constexpr int kMaximumValues = 4096;

    static std::optional<PropertyListValue> read(const QByteArray& data);
    static std::optional<PropertyListValue> readBinary(const QByteArray& data);
    static std::optional<PropertyListValue> readXml(const QByteArray& data);
};

} // namespace quillfern
