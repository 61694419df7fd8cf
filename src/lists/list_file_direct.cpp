#include "lists/list_file_readers.h"

#include <string>

namespace
{

// Deeper nesting is left to the JSON reader, which needs no stack of its own.
constexpr int kMaxDepth = 64;

// A recursive descent over the bytes as they stand in the code page: names and identifiers
// become entries without passing through UTF-8 or QString. Every method returns false at
// the first thing it does not take.
class DirectReader
{
public:
    explicit DirectReader(QByteArrayView bytes) : m_pos(bytes.begin()), m_end(bytes.end()) {}

    bool readFile()
    {
        skipSpace();
        if (!consume('{'))
            return false;
        const bool read = readMembers([this](QByteArrayView key) {
            return key == "Transmitters" ? readTransmitters() : skipValue(1);
        });
        skipSpace();
        return read && m_pos == m_end;
    }

    TransmitterList takeEntries() { return std::move(m_entries); }

private:
    void skipSpace()
    {
        while (m_pos != m_end &&
               (*m_pos == ' ' || *m_pos == '\t' || *m_pos == '\n' || *m_pos == '\r'))
            ++m_pos;
    }

    bool consume(char c)
    {
        if (m_pos == m_end || *m_pos != c)
            return false;
        ++m_pos;
        return true;
    }

    bool literal(QByteArrayView word)
    {
        if (!QByteArrayView(m_pos, m_end).startsWith(word))
            return false;
        m_pos += word.size();
        return true;
    }

    // After "{": each member's key to readValue, which reads the value that follows.
    template <typename ReadValue> bool readMembers(ReadValue readValue)
    {
        skipSpace();
        if (consume('}'))
            return true;
        for (;;) {
            QByteArrayView key;
            skipSpace();
            if (!readString(key))
                return false;
            skipSpace();
            if (!consume(':'))
                return false;
            skipSpace();
            if (!readValue(key))
                return false;
            skipSpace();
            if (!consume(','))
                return consume('}');
        }
    }

    // After "[".
    template <typename ReadValue> bool readElements(ReadValue readValue)
    {
        skipSpace();
        if (consume(']'))
            return true;
        for (;;) {
            skipSpace();
            if (!readValue())
                return false;
            skipSpace();
            if (!consume(','))
                return consume(']');
        }
    }

    // The text is a view into the file, or into m_unescaped when the string holds escapes;
    // it stays valid until the next string is read.
    bool readString(QByteArrayView &text)
    {
        if (!consume('"'))
            return false;
        const char *run = m_pos;
        bool escaped = false;
        while (m_pos != m_end) {
            const auto c = static_cast<unsigned char>(*m_pos);
            if (c == '"') {
                if (escaped) {
                    m_unescaped.append(run, m_pos);
                    text = QByteArrayView(m_unescaped.data(), qsizetype(m_unescaped.size()));
                } else {
                    text = QByteArrayView(run, m_pos);
                }
                ++m_pos;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                if (!escaped)
                    m_unescaped.clear();
                escaped = true;
                m_unescaped.append(run, m_pos);
                if (++m_pos == m_end)
                    return false;
                const char plain = unescaped(*m_pos);
                if (plain == 0)
                    return false;
                m_unescaped.push_back(plain);
                run = ++m_pos;
                continue;
            }
            ++m_pos;
        }
        return false;
    }

    // The character of a short escape; 0 for "\u" and anything that is no escape.
    static char unescaped(char c)
    {
        switch (c) {
        case '"':
        case '\\':
        case '/':
            return c;
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        default:
            return 0;
        }
    }

    bool skipValue(int depth)
    {
        if (m_pos == m_end)
            return false;
        switch (*m_pos) {
        case '"': {
            QByteArrayView ignored;
            return readString(ignored);
        }
        case '{':
            ++m_pos;
            return depth < kMaxDepth &&
                   readMembers([&](QByteArrayView) { return skipValue(depth + 1); });
        case '[':
            ++m_pos;
            return depth < kMaxDepth && readElements([&] { return skipValue(depth + 1); });
        default:
            return literal("true") || literal("false") || literal("null");
        }
    }

    bool readTransmitters()
    {
        if (!consume('['))
            return false;
        // A repeated member replaces the earlier one, as in any JSON object.
        m_entries.clear();
        return readElements([this] { return readEntry(); });
    }

    bool readEntry()
    {
        if (!consume('{') || std::size_t(m_entries.count()) >= kMaxListFileEntries)
            return false;
        QByteArray name;
        QByteArray id;
        const bool read = readMembers([&](QByteArrayView key) {
            if (key == "Name")
                return readText(name);
            if (key == "ID")
                return readText(id);
            return skipValue(3);
        });
        if (read)
            m_entries.append(makeTransmitter(std::move(id), std::move(name)));
        return read;
    }

    // Name or ID. A number's text depends on how a JSON parser classes it: the JSON reader
    // takes numbers, as it takes null and containers, which are faults here.
    bool readText(QByteArray &text)
    {
        if (m_pos != m_end && *m_pos == '"') {
            QByteArrayView string;
            if (!readString(string))
                return false;
            text = string.toByteArray();
            return true;
        }
        for (const char *word : {"true", "false"}) {
            if (literal(word)) {
                text = word;
                return true;
            }
        }
        return false;
    }

    const char *m_pos;
    const char *m_end;
    std::string m_unescaped;
    TransmitterList m_entries;
};

} // namespace

std::optional<TransmitterList> readListFileDirect(QByteArrayView bytes)
{
    DirectReader reader(bytes);
    if (!reader.readFile())
        return std::nullopt;
    return reader.takeEntries();
}
