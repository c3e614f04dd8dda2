#include "web/htmlentities.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

QByteArray upToFirstZero(const QByteArray &bytes)
{
    const qsizetype zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}

// Decodes the numeric references "&#" + one to three digits + ";" the way a
// plain loop would: find the first reference at or after the position, turn
// every occurrence of exactly that reference in the whole text into its
// character (the number's low eight bits), and search again from where the
// reference began. Done literally that is one pass over the whole text per
// reference, quadratic for a hostile chain such as "&#38;#38;#38;...", where
// each decoded "&" starts the next reference. Here the text is a linked list
// of characters that knows where each reference occurs, so a replacement
// touches only its own characters and the five before it, the only ones
// whose reference it can make or break.
template <typename Index> class NumericReferenceDecoder
{
public:
    explicit NumericReferenceDecoder(const QByteArray &text)
        : chars(text.cbegin(), text.cend())
        , next(chars.size())
        , previous(chars.size())
        , reference(chars.size(), None)
        , occurrences(KindCount)
    {
        const Index size = Index(chars.size());
        for (Index i = 0; i < size; ++i) {
            next[i] = i + 1 < size ? i + 1 : End;
            previous[i] = i - 1;
        }
        for (Index i = 0; i < size; ++i)
            recheck(i);
    }

    QByteArray decode()
    {
        // The first character never lies inside a reference, so it stays
        // the head of the list.
        const Index head = chars.empty() ? End : 0;
        Index from = head;
        for (;;) {
            Index match = from;
            while (match != End && reference[match] == None)
                match = next[match];
            if (match == End)
                break;
            const qint16 kind = reference[match];
            const int length = kind / 1000 + 4;
            const char character = char((kind % 1000) & 0xFF);

            // Every occurrence of this reference as the text stands now;
            // the ones its replacements make are for a later search.
            std::vector<Index> targets;
            targets.swap(occurrences[kind]);
            std::sort(targets.begin(), targets.end());
            targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
            Index removedBefore = 0;
            for (const Index node : targets) {
                if (reference[node] != kind)
                    continue;
                if (node < match)
                    removedBefore += length - 1;
                replace(node, character, length);
            }
            // The search resumes at the index where the reference began,
            // which shifts by whatever went before it.
            from = match;
            for (Index i = 0; i < removedBefore && from != End; ++i)
                from = next[from];
        }

        QByteArray text;
        for (Index node = head; node != End; node = next[node])
            text.append(chars[node]);
        return text;
    }

private:
    static constexpr Index End = -1;
    static constexpr qint16 None = -1;
    // A reference's kind tells its digits apart, leading zeros included:
    // (number of digits - 1) * 1000 + value.
    static constexpr int KindCount = 3000;

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    qint16 referenceAt(Index node) const
    {
        if (chars[node] != '&')
            return None;
        node = next[node];
        if (node == End || chars[node] != '#')
            return None;
        int digits = 0;
        int value = 0;
        for (node = next[node]; node != End && isDigit(chars[node]); node = next[node]) {
            if (++digits > 3)
                return None;
            value = value * 10 + (chars[node] - '0');
        }
        if (digits == 0 || node == End || chars[node] != ';')
            return None;
        return qint16((digits - 1) * 1000 + value);
    }

    void recheck(Index node)
    {
        const qint16 kind = referenceAt(node);
        if (kind == reference[node])
            return;
        reference[node] = kind;
        if (kind != None)
            occurrences[kind].push_back(node);
    }

    void replace(Index node, char character, int length)
    {
        chars[node] = character;
        Index after = next[node];
        for (int i = 1; i < length; ++i) {
            reference[after] = None;
            after = next[after];
        }
        next[node] = after;
        if (after != End)
            previous[after] = node;
        reference[node] = None;
        for (int i = 0; i < 6 && node != End; ++i, node = previous[node])
            recheck(node);
    }

    std::vector<char> chars;
    std::vector<Index> next;
    std::vector<Index> previous;
    std::vector<qint16> reference;
    std::vector<std::vector<Index>> occurrences;
};
} // namespace

QByteArray decodeHtmlEntities(const QByteArray &content)
{
    QByteArray text = upToFirstZero(content);
    // Latin-1 throughout: every byte is one character and every decoded
    // reference one byte.
    if (text.contains("&#")) {
        text = text.size() < std::numeric_limits<qint32>::max()
                   ? NumericReferenceDecoder<qint32>(text).decode()
                   : NumericReferenceDecoder<qint64>(text).decode();
    }
    text.replace("&lt;", "<");
    text.replace("&gt;", ">");
    text.replace("&amp;", "&");
    text.replace("&quot;", "\"");
    return text;
}
