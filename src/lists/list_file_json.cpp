/*
 * Reads a list file with nlohmann's SAX parser when the direct reader gives up. readListFileJson
 * converts the code-page bytes to UTF-8 and hands them to the parser, which calls ListFileReader
 * for each event. The reader keeps only the Name and ID of each element of "Transmitters". It
 * converts them back to the code page and notes which entries lost a character. A parse error or a
 * value of the wrong kind stops the parse, and its message is thrown as TkError.
 */
#include "app/code_page.h"
#include "app/tk_error.h"
#include "app/translate.h"
#include "lists/list_file_readers.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace
{

using json = nlohmann::json;

QByteArray ansi(const std::string &utf8Text)
{
    // Most names and every identifier are plain ASCII, the same in both encodings.
    if (std::all_of(utf8Text.begin(), utf8Text.end(), [](char c) { return c >= 0; }))
        return QByteArray(utf8Text.data(), qsizetype(utf8Text.size()));
    // Text that is not all ASCII goes through QString, so toAnsi can map each character to its
    // code-page byte.
    return toAnsi(QString::fromStdString(utf8Text));
}

// nlohmann's messages start with "[json.exception.parse_error.101] ".
QString jsonMessage(const std::string &what)
{
    const auto end = what.find("] ");
    // Without "] " the whole message is kept.
    return QString::fromStdString(end == std::string::npos ? what : what.substr(end + 2));
}

// Reads a list file as events, keeping only what "Transmitters" holds, so a hostile file
// costs no more memory than its entries. The first fault stops the parse.
class ListFileReader
{
public:
    explicit ListFileReader(const QString &filename) : m_filename(filename) {}

    const QString &error() const { return m_error; }
    TransmitterList takeEntries() { return std::move(m_entries); }
    const QList<int> &lossyEntries() const { return m_lossy; }

    bool null() { return value(Kind::Null, {}); }
    bool boolean(bool v) { return value(Kind::Text, v ? "true" : "false"); }
    // Booleans and numbers become the text they print as, so a Name or ID written as true or 42
    // reads as "true" or "42".
    bool number_integer(json::number_integer_t v) { return value(Kind::Text, std::to_string(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return value(Kind::Text, std::to_string(v)); }
    // The number as it stands in the file.
    bool number_float(json::number_float_t, const json::string_t &text)
    {
        return value(Kind::Text, text);
    }
    bool string(json::string_t &v) { return value(Kind::Text, v); }
    // Binary values count as null, so they are refused as a Name or ID.
    bool binary(json::binary_t &) { return value(Kind::Null, {}); }

    // value runs before enter, so a container's role is judged at the depth of the container
    // holding it: the root object at 0, "Transmitters" at 1, an element at 2.
    bool start_object(std::size_t) { return value(Kind::Object, {}) && enter(); }
    bool start_array(std::size_t) { return value(Kind::Array, {}) && enter(); }
    bool key(json::string_t &k)
    {
        m_key = std::move(k);
        return true;
    }
    bool end_object()
    {
        --m_depth;
        // Reaching depth 2 here means an element of "Transmitters" has closed. An object nested
        // inside an element closes at depth 3 and is passed over.
        if (m_depth == 2 && m_inElement) {
            m_inElement = false;
            QByteArray id = ansi(m_id);
            QByteArray name = ansi(m_name);
            // Only a \u escape can name a character the code page lacks.
            if (ansiToUtf8(id) != m_id || ansiToUtf8(name) != m_name)
                m_lossy.append(m_entries.count());
            m_entries.append(makeTransmitter(std::move(id), std::move(name)));
        }
        return true;
    }
    bool end_array()
    {
        --m_depth;
        // An array member of the root has closed, so values at depth 2 after "Transmitters" are no
        // longer elements.
        if (m_depth == 1)
            m_inTransmitters = false;
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &e)
    {
        return fail(
            tk::tr("The file \"%1\" is not valid JSON: %2").arg(m_filename, jsonMessage(e.what())));
    }

private:
    enum class Kind { Null, Text, Object, Array };
    enum class Role { Root, Transmitters, Element, Name, Id, Ignored };

    Role role() const
    {
        if (m_depth == 0)
            return Role::Root;
        // m_key is the last key read, which at depth 1 belongs to the root member whose value is
        // starting.
        if (m_depth == 1 && m_key == "Transmitters")
            return Role::Transmitters;
        if (m_depth == 2 && m_inTransmitters)
            return Role::Element;
        if (m_depth == 3 && m_inElement)
            return m_key == "Name" ? Role::Name : m_key == "ID" ? Role::Id : Role::Ignored;
        return Role::Ignored;
    }

    // Called at the start of every value, before a container is entered.
    bool value(Kind kind, const std::string &text)
    {
        switch (role()) {
        case Role::Root:
            if (kind != Kind::Object)
                return fail(tk::tr("The file \"%1\" is not a list of transmitters: its content "
                                   "is not a JSON object.")
                                .arg(m_filename));
            return true;
        case Role::Transmitters:
            if (kind != Kind::Array)
                return fail(tk::tr("The file \"%1\" is not a list of transmitters: "
                                   "\"Transmitters\" is not an array.")
                                .arg(m_filename));
            // A repeated member replaces the earlier one, as in any JSON object.
            m_entries.clear();
            m_lossy.clear();
            m_inTransmitters = true;
            return true;
        case Role::Element:
            if (kind != Kind::Object)
                return fail(tk::tr("Entry %1 of the list in \"%2\" is not a JSON object.")
                                .arg(m_entries.count() + 1)
                                .arg(m_filename));
            // Checked as each element starts, so an overlong list fails before the extra entry is
            // kept.
            if (std::size_t(m_entries.count()) >= kMaxListFileEntries)
                return fail(tk::tr("The file \"%1\" holds more than %2 transmitters.")
                                .arg(m_filename)
                                .arg(kMaxListFileEntries));
            m_inElement = true;
            // Cleared for each element, so a missing Name or ID reads as empty rather than as the
            // previous entry's.
            m_name.clear();
            m_id.clear();
            return true;
        case Role::Name:
        case Role::Id:
            if (kind != Kind::Text)
                return fail(tk::tr("\"%1\" of entry %2 of the list in \"%3\" is not text.")
                                .arg(QString::fromStdString(m_key))
                                .arg(m_entries.count() + 1)
                                .arg(m_filename));
            (role() == Role::Name ? m_name : m_id) = text;
            return true;
        case Role::Ignored:
            return true;
        }
        return true;
    }

    bool enter()
    {
        ++m_depth;
        return true;
    }

    bool fail(const QString &message)
    {
        m_error = message;
        return false;
    }

    QString m_filename;
    QString m_error;
    TransmitterList m_entries;
    QList<int> m_lossy;
    int m_depth = 0; // containers entered and not yet left
    std::string m_key;
    bool m_inTransmitters = false;
    bool m_inElement = false;
    std::string m_name;
    std::string m_id;
};

} // namespace

TransmitterList readListFileJson(const QByteArray &bytes, const QString &filename,
                                 QList<int> *lossy)
{
    ListFileReader reader(filename);
    // nlohmann reads UTF-8, so the code-page bytes are converted first. sax_parse returns false
    // only after a callback failed through fail, which has set the message.
    if (!json::sax_parse(ansiToUtf8(bytes), &reader))
        throw TkError(reader.error());
    // lossy is written only on success, with positions in the returned list.
    if (lossy)
        *lossy = reader.lossyEntries();
    return reader.takeEntries();
}
