/*
 * Parses the catalogue's signature notation with a recursive-descent Reader that walks one text
 * left to right. It skips spaces before each token and throws std::logic_error on any mismatch.
 * Each public parse function builds a Reader, runs one production, then calls end() so that
 * trailing text is rejected. Scope supplies record types and splicable parameter lists by name.
 * addGlobals and addMethods parse each row's signature and register it through the builder with
 * the row's doc.
 */
#include "runtime/std/detail/Notation.h"

#include <stdexcept>

namespace vesk::stdlib::detail {

namespace {

class Reader {
public:
    Reader(std::string_view text, const Scope& scope) : m_text(text), m_scope(scope) {}

    Type type()
    {
        Type result = base();
        while (eat('?'))
            result = types::optional(std::move(result));
        return result;
    }

    std::pair<std::string, Type> member()
    {
        std::string name(identifier());
        // A '(' right after the name marks the function shorthand: "f(x: num) -> num" parses like
        // "f: fn(x: num) -> num".
        if (peek('(')) {
            Type fn = functionTail();
            return {std::move(name), std::move(fn)};
        }
        expect(':');
        return {std::move(name), type()};
    }

    // Parameters up to (not including) `close`; the rest type, if any, goes to `rest`.
    std::vector<Parameter> params(char close, std::optional<Type>& rest)
    {
        std::vector<Parameter> out;
        skipSpace();
        // An empty text, or a list closed at once, gives no parameters and leaves the closing
        // character unread for the caller.
        if (m_pos == m_text.size() || peek(close))
            return out;
        do {
            // Checked before each further entry, so any comma-separated entry after "...T" is
            // rejected.
            if (rest)
                fail("a rest type must come last");
            param(out, rest);
        } while (eat(','));
        return out;
    }

    bool eat(char c)
    {
        skipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    void expect(char c)
    {
        if (!eat(c))
            fail(std::string("expected '") + c + "'");
    }

    void end()
    {
        skipSpace();
        if (m_pos != m_text.size())
            fail("unexpected text");
    }

    [[noreturn]] void fail(const std::string& what) const
    {
        // The position reported is the byte offset where reading stopped, counted from 0.
        throw std::logic_error("catalogue notation: " + what + " at " + std::to_string(m_pos) + " in \"" +
                               std::string(m_text) + "\"");
    }

private:
    Type base()
    {
        // The keywords are tested before primitives and scope records, so a record named fn,
        // series or array can never be referred to.
        const std::string_view word = identifier();
        if (word == "fn")
            return functionTail();
        if (word == "series" || word == "array") {
            expect('<');
            Type element = type();
            expect('>');
            return word == "series" ? types::series(std::move(element)) : types::array(std::move(element));
        }
        if (auto kind = primitiveNamed(word))
            return *kind;
        if (const Type* record = m_scope.findType(word))
            return *record;
        fail("unknown type '" + std::string(word) + "'");
    }

    Type functionTail()
    {
        expect('(');
        std::optional<Type> rest;
        std::vector<Parameter> list = params(')', rest);
        expect(')');
        // The return type is mandatory, so "fn()" alone fails at the arrow.
        expectArrow();
        Type ret = type();
        if (rest)
            return types::function_rest(std::move(list), std::move(*rest), std::move(ret));
        return types::function(std::move(list), std::move(ret));
    }

    void param(std::vector<Parameter>& out, std::optional<Type>& rest)
    {
        skipSpace();
        // A rest type is "..." followed directly by a type; it carries no parameter name.
        if (m_text.substr(m_pos).starts_with("...")) {
            m_pos += 3;
            rest = type();
            return;
        }
        // A spliced list "<name>" copies every parameter of that scope list in order at this
        // position.
        if (eat('<')) {
            const std::string_view name = identifier();
            expect('>');
            const std::vector<Parameter>* list = m_scope.findList(name);
            if (!list)
                fail("unknown parameter list '" + std::string(name) + "'");
            out.insert(out.end(), list->begin(), list->end());
            return;
        }
        std::string_view name = identifier();
        bool named = false;
        skipSpace();
        // "named" is a modifier only when an identifier follows it after spaces; "named: num"
        // declares a parameter actually called named.
        if (name == "named" && m_pos < m_text.size() && isIdentifierChar(m_text[m_pos])) {
            named = true;
            name = identifier();
        }
        // The '?' belongs to the name: "b?: int" is an optional parameter of type int, unlike "b:
        // int?", whose type is optional.
        const bool optional = eat('?');
        expect(':');
        out.push_back(Parameter{std::string(name), type(), optional, named});
    }

    void expectArrow()
    {
        skipSpace();
        if (!m_text.substr(m_pos).starts_with("->"))
            fail("expected '->'");
        m_pos += 2;
    }

    std::string_view identifier()
    {
        skipSpace();
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && isIdentifierChar(m_text[m_pos]))
            ++m_pos;
        if (start == m_pos)
            fail("expected a name");
        // The view points into the text being read, which must stay alive while the name is used;
        // member() and param() copy it into a std::string.
        return m_text.substr(start, m_pos - start);
    }

    bool peek(char c)
    {
        skipSpace();
        return m_pos < m_text.size() && m_text[m_pos] == c;
    }

    void skipSpace()
    {
        // Only ' ' is skipped; any other whitespace stops reading and so fails the parse.
        while (m_pos < m_text.size() && m_text[m_pos] == ' ')
            ++m_pos;
    }

    // ASCII only, whatever the process locale says.
    static bool isIdentifierChar(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }

    std::string_view m_text;
    const Scope& m_scope;
    std::size_t m_pos = 0;
};

} // namespace

Scope& Scope::type(Type record)
{
    // Records are keyed by their Fields name; a second record with the same name replaces the
    // first.
    if (!record.hasFields())
        throw std::logic_error("catalogue scope: only records and objects have names");
    std::string name = record.fields().name;
    m_types.insert_or_assign(std::move(name), std::move(record));
    return *this;
}

Scope& Scope::list(std::string_view name, std::vector<Parameter> params)
{
    // A later list with the same name replaces an earlier one.
    m_lists.insert_or_assign(std::string(name), std::move(params));
    return *this;
}

const Type* Scope::findType(std::string_view name) const
{
    auto found = m_types.find(name);
    return found == m_types.end() ? nullptr : &found->second;
}

const std::vector<Parameter>* Scope::findList(std::string_view name) const
{
    auto found = m_lists.find(name);
    return found == m_lists.end() ? nullptr : &found->second;
}

Type parseType(std::string_view text, const Scope& scope)
{
    Reader reader(text, scope);
    Type result = reader.type();
    reader.end();
    return result;
}

std::pair<std::string, Type> parseMember(std::string_view text, const Scope& scope)
{
    Reader reader(text, scope);
    auto result = reader.member();
    reader.end();
    return result;
}

MemberList parseMembers(std::string_view text, const Scope& scope)
{
    Reader reader(text, scope);
    MemberList out;
    // At least one member is required: an empty text fails in identifier().
    do
        out.push_back(reader.member());
    while (reader.eat(','));
    reader.end();
    return out;
}

// Each row is parsed and checked to its end on its own, so a row holding two members fails.
MemberList parseMembers(std::span<const std::string_view> rows, const Scope& scope)
{
    MemberList out;
    out.reserve(rows.size());
    for (std::string_view row : rows)
        out.push_back(parseMember(row, scope));
    return out;
}

std::vector<Parameter> parseParams(std::string_view text, const Scope& scope)
{
    Reader reader(text, scope);
    std::optional<Type> rest;
    std::vector<Parameter> out = reader.params('\0', rest);
    // A "...T" entry parses but is rejected afterwards, since a bare parameter list has nowhere to
    // keep a rest type.
    if (rest)
        reader.fail("a parameter list cannot hold a rest type");
    reader.end();
    return out;
}

void addGlobals(registry::Builder& builder, std::span<const Row> rows, const Scope& scope)
{
    for (const Row& row : rows) {
        auto [name, type] = parseMember(row.signature, scope);
        builder.add(name, std::move(type), {row.doc});
    }
}

void addMethods(registry::Builder& builder, std::string_view key, std::span<const Row> rows, const Scope& scope)
{
    for (const Row& row : rows) {
        auto [name, type] = parseMember(row.signature, scope);
        builder.method(key, name, std::move(type), {row.doc});
    }
}

} // namespace vesk::stdlib::detail
