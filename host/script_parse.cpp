// Reading an input script: lines of a command name and its arguments.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "host/script.h"

namespace vintrel::pc {

namespace {

// Scripts are small; a larger file is taken for a mistake.
constexpr size_t SCRIPT_MAX_BYTES = 1u << 20;

// Appends the code points of UTF-8 `in` (each must be at most U+00FF, the
// characters a PC keyboard layout can give) as bytes; false with a reason.
bool decode_utf8(const std::string& in, std::string* out, std::string* error) {
    // Each round takes one whole character, n bytes long, and moves past it.
    for (size_t i = 0; i < in.size();) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        uint32_t cp;
        size_t n;
        // The lead byte's high bits give the length and its low bits the top of the code point. A
        // stray continuation byte (80 to BF) or a byte from F8 up fits no case and is refused.
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            n = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            n = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            n = 4;
        } else {
            *error = "text in UTF-8";
            return false;
        }
        // Must come before the loop below, which reads n - 1 bytes further without looking at the
        // end.
        if (i + n > in.size()) {
            *error = "text in UTF-8 (it ends inside a character)";
            return false;
        }
        for (size_t k = 1; k < n; ++k) {
            unsigned char d = static_cast<unsigned char>(in[i + k]);
            if ((d & 0xC0) != 0x80) {
                *error = "text in UTF-8";
                return false;
            }
            // Each continuation byte adds six bits: C3 A9 gives 3, then 3 * 64 + 29 hex, which is
            // E9.
            cp = (cp << 6) | (d & 0x3F);
        }
        // A euro sign, for example, decodes to U+20AC and is refused, since the output has one
        // byte per character.
        if (cp > 0xFF) {
            char text[96];
            std::snprintf(text, sizeof text, "characters up to U+00FF (found U+%04X)", unsigned(cp));
            *error = text;
            return false;
        }
        out->push_back(char(cp));
        i += n;
    }
    return true;
}

// Splits a line into words, numbers and quoted texts; a '#' outside quotes
// starts a comment. False with what was expected.
bool split(const std::string& line, std::vector<ScriptArgument>* words, std::string* error) {
    // Shared by both kinds of argument: each branch leaves it just behind what it read.
    size_t i = 0;
    for (;;) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= line.size() || line[i] == '#') return true;
        ScriptArgument arg{};
        // A quote opens a text only where an argument starts; inside a word it is an ordinary
        // character.
        if (line[i] == '"') {
            std::string raw;
            ++i;
            // Tells a text that ended at its quote from one that ran into the end of the line.
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c != '\\') {
                    raw += c;
                    continue;
                }
                // A backslash as the line's last character leaves the text unclosed, and is
                // reported as a missing quote.
                if (i >= line.size()) break;
                char e = line[i++];
                switch (e) {
                case 'n': raw += '\n'; break;
                case 't': raw += '\t'; break;
                case '"': raw += '"'; break;
                case '\\': raw += '\\'; break;
                default:
                    *error = std::string("one of the escapes \\n \\t \\\" \\\\ (found \\") + e + ")";
                    return false;
                }
            }
            if (!closed) {
                *error = "a closing '\"'";
                return false;
            }
            arg.kind = ScriptArgument::Kind::Text;
            // Decoded once the whole text is collected, as its characters may span several bytes.
            // An empty pair of quotes still counts as an argument.
            if (!decode_utf8(raw, &arg.text, error)) return false;
        } else {
            size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#') ++i;
            arg.text = line.substr(start, i - start);
            arg.kind = ScriptArgument::Kind::Word;
            // Twelve digits fit in 64 bits, so stoll below cannot throw; a longer run of digits
            // stays a Word.
            bool digits = !arg.text.empty() && arg.text.size() <= 12;
            for (char c : arg.text) digits = digits && c >= '0' && c <= '9';
            if (digits) {
                arg.kind = ScriptArgument::Kind::Number;
                // The text is kept beside the number, so error messages can quote it as typed.
                arg.number = std::stoll(arg.text);
            }
        }
        words->push_back(std::move(arg));
    }
}

// Looks a name up without regard to case; the table ends at the entry whose name is null. Gives
// null for an unknown command.
const ScriptCommand* find_command(const std::string& name) {
    for (const ScriptCommand* c = script_commands; c->name; ++c)
        if (::strcasecmp(c->name, name.c_str()) == 0) return c;
    return nullptr;
}

// The command names in table order, joined by commas for the error messages.
std::string command_list() {
    std::string names;
    for (const ScriptCommand* c = script_commands; c->name; ++c) {
        if (!names.empty()) names += ", ";
        names += c->name;
    }
    return names;
}

}  // namespace

// Turns each line that isn't blank or a comment into one step, and stops at the first bad line.
// The steps before that line are then still in the script, so a caller must go by the result. An
// empty text is a valid script without steps.
bool parse_script(const std::string& file, const std::string& text, Script* script, std::string* error) {
    script->file = file;
    script->steps.clear();
    int line_number = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // The last line may lack its newline; pos then moves past the end and the loop stops.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // Counted before blank lines are skipped, so the numbers in messages and steps match the
        // file, starting at 1.
        ++line_number;
        auto fail = [&](const std::string& expected) {
            *error = file + ":" + std::to_string(line_number) + ": expected " + expected;
            return false;
        };
        // The names are compared as C strings, which end at a NUL: whatever followed it in a word
        // would be ignored.
        if (line.find('\0') != std::string::npos) return fail("text (the line holds a NUL byte)");
        std::vector<ScriptArgument> words;
        std::string why;
        if (!split(line, &words, &why)) return fail(why);
        if (words.empty()) continue;
        if (words[0].kind != ScriptArgument::Kind::Word) return fail("a command (" + command_list() + ")");
        const ScriptCommand* command = find_command(words[0].text);
        if (!command)
            return fail("a command (" + command_list() + "), found \"" + words[0].text + "\"");
        ScriptStep step;
        step.command = command;
        step.line = line_number;
        // Without the command's own name, so index 0 is the first argument in the parse functions.
        std::vector<ScriptArgument> args(words.begin() + 1, words.end());
        // The reason is still empty here, as split sets it only when it fails. If parse leaves it
        // so, the message goes without the part in brackets.
        if (!command->parse(args, step, &why)) {
            std::string found = why.empty() ? std::string() : " (" + why + ")";
            return fail(std::string(command->expected) + " after " + command->name + found);
        }
        script->steps.push_back(std::move(step));
    }
    return true;
}

bool load_script(const std::string& path, Script* script, std::string* error) {
    // Opened as binary, so a carriage return before a newline reaches split, which skips it as a
    // space.
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        text.append(buffer, n);
        // Checked after each block, so an oversized file is given up at most 4096 bytes past the
        // limit; one of exactly the limit is accepted.
        if (text.size() > SCRIPT_MAX_BYTES) {
            std::fclose(f);
            *error = path + ": larger than " + std::to_string(SCRIPT_MAX_BYTES) + " bytes";
            return false;
        }
    }
    // A read error ends the loop just as the end of the file does. The flag has to be read before
    // the file is closed.
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        *error = path + ": cannot be read";
        return false;
    }
    return parse_script(path, text, script, error);
}

}  // namespace vintrel::pc
