/*
 * Turns MQSC text into queue definitions in three steps: SplitCommands joins continued lines into
 * commands, Tokenize cuts a command into keywords with optional values, and ApplyCommand stores
 * what it understands in QueueDefinitions. Errors travel as an optional ParseError with the line
 * they belong to. The first one stops the run, and Parse then returns empty definitions, so a
 * caller does not get half a file.
 */
#include "qmgr/MqscParser.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <vector>

namespace {

// One command with the source line of each of its characters, so that a
// fault inside a continued command names the line it is on.
struct Command {
    // Both members have the same length: lines[i] is the source line of text[i]. Code that adds to
    // one must add to the other.
    std::string text;
    std::vector<int> lines;
};

struct Attribute {
    std::string keyword;  // upper case
    // Unset when no parenthesis followed the keyword; KEYWORD() gives an empty string instead.
    std::optional<std::string> value;
    int line = 0;
};

struct ParseError {
    int line;
    std::string message;
};

std::string Upper(std::string s) {
    // The cast matters: toupper is undefined for the negative values that a plain char may hold.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::size_t FirstNonBlank(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    return i;
}

// Splits the text into commands, joining lines that end with '+' (continue at
// the first non-blank of the next line) or '-' (continue at its first column).
std::vector<Command> SplitCommands(std::string_view text, std::optional<ParseError>& error) {
    std::vector<Command> commands;
    Command current;
    bool continuing = false;
    bool fromFirstColumn = false;
    int lineNo = 0;
    std::size_t pos = 0;
    // A final line break ends the last line; it does not start another.
    while (pos < text.size() || (pos == text.size() && (text.empty() || text.back() != '\n'))) {
        const std::size_t end = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, end == std::string_view::npos ? text.npos : end - pos);
        // Without a line break the rest of the text is the last line, and pos goes one past the
        // size so that the loop condition fails.
        pos = end == std::string_view::npos ? text.size() + 1 : end + 1;
        ++lineNo;
        // Trimmed before the look at the last character, so that blanks or a carriage return after
        // '+' or '-' do not hide the continuation.
        line = TrimRight(line);
        const std::size_t first = FirstNonBlank(line);
        if (!continuing && (first == line.size() || line[first] == '*'))
            continue;
        // "QL(AB+" followed by "  C)" gives "QL(ABC)", while "QL(AB-" followed by the same line
        // gives "QL(AB  C)". The sign that counts is the one on the previous line; this line's own
        // sign is read only below.
        std::string_view body = line.substr(continuing && fromFirstColumn ? 0 : first);
        continuing = !body.empty() && (body.back() == '+' || body.back() == '-');
        if (continuing) {
            fromFirstColumn = body.back() == '-';
            body.remove_suffix(1);
        }
        current.text.append(body);
        // One entry for each character just appended, counted after the sign was removed, which
        // keeps text and lines equally long.
        current.lines.insert(current.lines.end(), body.size(), lineNo);
        if (!continuing) {
            // Drops commands of only blanks and semicolons. What remains has at least one
            // character, which Tokenize needs for its size() - 1.
            if (current.text.find_first_not_of(" \t;") != std::string::npos)
                commands.push_back(std::move(current));
            current = Command{};
        }
    }
    // The unfinished command was not added to the list; the error makes Parse stop before it
    // applies the others.
    if (continuing)
        error = ParseError{lineNo, "continuation at the end of the file"};
    return commands;
}

bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '%' ||
           c == '/' || c == '*' || c == '-' || c == '&' || c == '@';
}

// A command as a list of KEYWORD or KEYWORD(value) items.
std::vector<Attribute> Tokenize(const Command& cmd, std::optional<ParseError>& error) {
    std::vector<Attribute> items;
    const std::string& s = cmd.text;
    std::size_t i = 0;
    // Clamped because a fault may be found at the end of the text, one past the last character; it
    // then gets the last character's line.
    auto lineAt = [&](std::size_t at) { return cmd.lines[std::min(at, cmd.lines.size() - 1)]; };
    while (i < s.size()) {
        const char c = s[i];
        if (c == ' ' || c == '\t' || c == ',' || c == ';') {
            ++i;
            continue;
        }
        if (!IsWordChar(c)) {
            error = ParseError{lineAt(i), std::string("unexpected '") + c + "'"};
            return {};
        }
        Attribute item;
        item.line = lineAt(i);
        const std::size_t start = i;
        while (i < s.size() && IsWordChar(s[i]))
            ++i;
        item.keyword = Upper(s.substr(start, i - start));
        // A second index looks past the blanks, so "QLOCAL (A)" reads as one item. When no
        // parenthesis follows, i stays just behind the keyword.
        std::size_t j = i;
        while (j < s.size() && (s[j] == ' ' || s[j] == '\t'))
            ++j;
        if (j < s.size() && s[j] == '(') {
            i = j + 1;
            std::string value;
            bool quoted = false;
            while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
                ++i;
            if (i < s.size() && s[i] == '\'') {
                quoted = true;
                ++i;
                for (;;) {
                    if (i >= s.size()) {
                        error = ParseError{lineAt(s.size() - 1), "unterminated quoted string"};
                        return {};
                    }
                    if (s[i] == '\'') {
                        // Inside quotes a doubled quote stands for one: 'A''B' gives A'B. A single
                        // quote ends the string.
                        if (i + 1 < s.size() && s[i + 1] == '\'') {
                            value.push_back('\'');
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    value.push_back(s[i++]);
                }
                while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
                    ++i;
            } else {
                // An opening parenthesis or a quote also ends the value, so that QL(A(B) fails the
                // check for ')' below instead of becoming part of a name.
                while (i < s.size() && s[i] != ')' && s[i] != '(' && s[i] != '\'')
                    value.push_back(s[i++]);
                value = std::string(TrimRight(value));
            }
            if (i >= s.size() || s[i] != ')') {
                error = ParseError{lineAt(i), "missing ')' after " + item.keyword};
                return {};
            }
            ++i;
            // QL(abc) names ABC, QL('abc') names abc.
            item.value = quoted ? value : Upper(value);
        }
        items.push_back(std::move(item));
    }
    return items;
}

std::optional<int32_t> Number(const std::string& text, int32_t max) {
    int32_t v = 0;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars stops at the first character that is no digit, so the test of p refuses "10K".
    // Empty text and numbers too large for int32_t come back in ec; "-5" parses and is refused as
    // negative.
    if (ec != std::errc() || p != text.data() + text.size() || v < 0 || v > max)
        return std::nullopt;
    return v;
}

bool IsDefine(const std::string& verb) {
    return verb == "DEFINE" || verb == "DEF";
}

// ALTER QMGR: its MAXMSGL (32768 to 100 MB, as a queue manager allows).
std::optional<ParseError> ApplyQueueManager(const std::vector<Attribute>& items,
                                            QueueDefinitions& defs) {
    // Items 0 and 1 are the verb and the object; attributes start at 2.
    for (std::size_t k = 2; k < items.size(); ++k) {
        const Attribute& a = items[k];
        if (a.keyword != "MAXMSGL")
            continue;
        const auto v = a.value ? Number(*a.value, 104857600) : std::nullopt;
        // Number has checked the upper bound, this adds the lower one: 32767 is refused, 32768
        // accepted. MAXMSGL without a value fails here too.
        if (!v || *v < 32768)
            return ParseError{a.line, "MAXMSGL needs a number in range"};
        defs.queueManagerMaxMsgLength = *v;
    }
    return std::nullopt;
}

std::optional<ParseError> ApplyCommand(const std::vector<Attribute>& items,
                                       QueueDefinitions& defs) {
    if (items.size() >= 2 && (items[0].keyword == "ALTER" || items[0].keyword == "ALT") &&
        items[1].keyword == "QMGR" && !items[0].value && !items[1].value)
        return ApplyQueueManager(items, defs);
    if (items.empty() || !IsDefine(items[0].keyword))
        return std::nullopt;  // other commands
    if (items[0].value)
        return ParseError{items[0].line, "DEFINE takes no value"};
    if (items.size() < 2)
        return ParseError{items[0].line, "DEFINE without an object type"};
    const Attribute& object = items[1];
    const bool local = object.keyword == "QLOCAL" || object.keyword == "QL";
    const bool remote = object.keyword == "QREMOTE" || object.keyword == "QR";
    if (!local && !remote)
        return std::nullopt;  // channels, processes, ...
    if (!object.value || object.value->empty())
        return ParseError{object.line, object.keyword + " without a queue name"};
    // Counted in bytes after the quotes are gone.
    if (object.value->size() > 48)
        return ParseError{object.line, "queue name longer than 48 characters"};

    const std::string& name = *object.value;
    // Both start from their defaults for each command, so an attribute that is not given keeps its
    // default even when the queue was defined before. Only the one that fits the object type is
    // stored.
    LocalQueueDefinition l;
    RemoteQueueDefinition r;
    for (std::size_t k = 2; k < items.size(); ++k) {
        const Attribute& a = items[k];
        if (local && (a.keyword == "MAXDEPTH" || a.keyword == "MAXMSGL")) {
            const bool depth = a.keyword == "MAXDEPTH";
            const auto v = a.value ? Number(*a.value, depth ? 999999999 : 104857600) : std::nullopt;
            if (!v)
                return ParseError{a.line, a.keyword + " needs a number in range"};
            (depth ? l.maxDepth : l.maxMsgLength) = *v;
        } else if (remote && (a.keyword == "RNAME" || a.keyword == "RQMNAME")) {
            if (!a.value)
                return ParseError{a.line, a.keyword + " needs a name"};
            (a.keyword == "RNAME" ? r.remoteName : r.remoteQueueManager) = *a.value;
        }
    }
    // A later definition of the same name replaces the earlier one.
    defs.local.erase(name);
    // Erasing from both maps keeps a name in at most one of them: DEFINE QL(A) followed by DEFINE
    // QR(A) leaves only the remote queue. This comes after the attribute loop, which may still
    // return an error.
    defs.remote.erase(name);
    if (local)
        defs.local[name] = l;
    else
        defs.remote[name] = r;
    return std::nullopt;
}

}  // namespace

MqscParser::Result MqscParser::Parse(std::string_view text) {
    Result result;
    std::optional<ParseError> error;
    const std::vector<Command> commands = SplitCommands(text, error);
    for (const Command& cmd : commands) {
        // Also catches an error from SplitCommands before the first command is applied.
        if (error)
            break;
        const std::vector<Attribute> items = Tokenize(cmd, error);
        if (!error)
            error = ApplyCommand(items, result.definitions);
    }
    if (error) {
        result.ok = false;
        result.errorLine = error->line;
        result.error = error->message;
        // Commands before the fault have already been applied; this takes them back.
        result.definitions = QueueDefinitions{};
    }
    return result;
}
