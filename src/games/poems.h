#pragma once
// The poem-line game's corpus: 184 lines of classical poetry with poet and
// title, and the two matching functions over it.

#include <QList>
#include <QString>

struct PoemLine {
    QString line;
    QString poet;
    QString title;
};

// In a fixed order; ties in matching go to the earlier row.
const QList<PoemLine>& poemCorpus();

// The Han characters of the text (U+4E00..U+9FA5) and nothing else.
QString poemKey(const QString& text);
// The corpus line the input names (exactly, as part of one line, or by
// holding a whole line), spelled as in the corpus; else the input unchanged.
QString canonicalPoemLine(const QString& text);
