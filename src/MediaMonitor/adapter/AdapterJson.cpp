#include "MediaMonitor/adapter/AdapterJson.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence at the start of `s`, or, when it is ill-formed, the
// negated length of its maximal subpart (at least one byte), which becomes one U+FFFD.
int sequenceLength(std::string_view s)
{
    const auto lead = static_cast<unsigned char>(s[0]);
    if (lead < 0x80)
        return 1;
    int length;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        else if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // nothing past U+10FFFF
    } else {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        if (size_t(i) >= s.size())
            return -i;
        const auto c = static_cast<unsigned char>(s[size_t(i)]);
        const bool ok = i == 1 ? (c >= low && c <= high) : isContinuation(c);
        if (!ok)
            return -i;
    }
    return length;
}

}

namespace AdapterJson {

void appendString(std::string &out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const int length = sequenceLength(text.substr(i));
            if (length < 0) {
                out += kReplacement;
                i += size_t(-length);
            } else {
                out.append(text.substr(i, size_t(length)));
                i += size_t(length);
            }
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += char(c);
            }
        }
        ++i;
    }
    out += '"';
}

void appendNumber(std::string &out, double value)
{
    if (!std::isfinite(value))
        value = 0;
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}

void JsonObjectWriter::key(std::string_view key)
{
    if (m_text.size() > 1)
        m_text += ',';
    AdapterJson::appendString(m_text, key);
    m_text += ':';
}

JsonObjectWriter &JsonObjectWriter::addText(std::string_view key, std::string_view text)
{
    this->key(key);
    AdapterJson::appendString(m_text, text);
    return *this;
}

JsonObjectWriter &JsonObjectWriter::addNumber(std::string_view key, double value)
{
    this->key(key);
    AdapterJson::appendNumber(m_text, value);
    return *this;
}

JsonObjectWriter &JsonObjectWriter::addBool(std::string_view key, bool value)
{
    this->key(key);
    m_text += value ? "true" : "false";
    return *this;
}

JsonObjectWriter &JsonObjectWriter::addJson(std::string_view key, std::string_view json)
{
    this->key(key);
    m_text += json;
    return *this;
}
