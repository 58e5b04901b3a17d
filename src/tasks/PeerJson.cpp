/*
 * Parses JSON text as a stream of events, passing them on to the library's document builder while
 * counting the open arrays and objects. An event that returns false stops the parser, which is how
 * a text nested too deep ends at the bracket that crosses the limit. parse() then gives one of
 * three results: a value, a refusal for depth with the noted id, or neither for broken text.
 */
#include "tasks/PeerJson.h"

namespace pellora::peer_json {

using json::Json;

namespace {

// The library's own document builder, stopped at the first level past the limit. It also notes a
// plain "id" of the top-level object on the way.
class BoundedBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    // The builder writes into root by reference, so root has to outlive it. The false turns
    // exceptions off: a syntax error comes back as a false from sax_parse.
    explicit BoundedBuilder(Json& root) : m_dom(root, false) {}

    bool null() { return plain(nullptr) && m_dom.null(); }
    bool boolean(bool v) { return plain(v) && m_dom.boolean(v); }
    bool number_integer(number_integer_t v) { return plain(v) && m_dom.number_integer(v); }
    bool number_unsigned(number_unsigned_t v) { return plain(v) && m_dom.number_unsigned(v); }
    bool number_float(number_float_t v, const string_t& s) { return plain(v) && m_dom.number_float(v, s); }
    bool string(string_t& v) { return plain(v) && m_dom.string(v); }
    bool binary(binary_t& v) { return m_dom.binary(v); }
    bool start_object(std::size_t n) { return deeper() && m_dom.start_object(n); }
    bool end_object() {
        --m_depth;
        return m_dom.end_object();
    }
    bool start_array(std::size_t n) { return deeper() && m_dom.start_array(n); }
    bool end_array() {
        --m_depth;
        return m_dom.end_array();
    }
    bool key(string_t& k) {
        // Depth 1 is directly inside the top-level object, so {"a":{"id":1},"id":7} notes 7 and
        // not 1.
        m_idNext = m_depth == 1 && k == "id";
        return m_dom.key(k);
    }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& e) {
        return m_dom.parse_error(position, token, e);
    }

    bool tooDeep() const { return m_tooDeep; }
    const Json& id() const { return m_id; }

private:
    bool deeper() {
        // Without this, {"id":[5]} would note the 5 as the id; it stays null instead.
        m_idNext = false;
        // Level 100 still passes; level 101 returns false before m_dom hears of it.
        if (++m_depth <= kMaxDepth) return true;
        m_tooDeep = true;
        return false;
    }
    template <typename T>
    bool plain(const T& v) {
        if (m_idNext) m_id = v;
        m_idNext = false;
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<Json> m_dom;
    int m_depth = 0;
    bool m_tooDeep = false;
    bool m_idNext = false;
    Json m_id;
};

}  // namespace

Parsed parse(std::string_view text) {
    Parsed out;
    Json root;
    BoundedBuilder builder(root);
    const bool ok = Json::sax_parse(text.begin(), text.end(), &builder);
    // Depth is tested first because a refusal makes ok false too, and would otherwise look like
    // broken text.
    if (builder.tooDeep()) {
        out.tooDeep = true;
        out.id = builder.id();
    } else if (ok) {
        out.value = std::move(root);
    }
    return out;
}

}  // namespace pellora::peer_json
