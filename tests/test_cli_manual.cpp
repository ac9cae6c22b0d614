// The manual page of vaskelconverter-cli and its --help say the same: the same
// synopsis, the same commands, options and exit statuses, each described with the
// help's words first. A command or option added to one and not the other fails here.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <optional>

namespace {

struct Entry {
    QString tag;          // "-o, --output SALIDA.ts", "convert", "130"
    QString description;  // whitespace collapsed
};

// The three kinds of entry both documents list.
enum class Kind { Commands, Options, ExitStatus };

struct Document {
    QStringList synopsis;  // one usage form per element, whitespace collapsed
    QMap<Kind, QList<Entry>> entries;
};

QString collapsed(const QString &text)
{
    return text.simplified();
}

QString bin_dir()
{
    return qEnvironmentVariable("VASKEL_TEST_BIN_DIR");
}

// --help: headings are unindented lines ending in ':'; an entry is a line indented by
// two blanks, its tag separated from its description by two or more blanks; deeper
// indented lines continue the description.
Document read_help(const QString &text)
{
    Document doc;
    std::optional<Kind> kind;
    bool in_usage = false;
    static const QRegularExpression entry(
        QStringLiteral("^  (\\S(?:\\S| (?! ))*)(?:\\s{2,}(.*))?$"));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Uso:"))) {
            in_usage = true;
            doc.synopsis << collapsed(line.mid(4));
            continue;
        }
        if (in_usage && line.startsWith(QLatin1String("     vaskelconverter-cli"))) {
            doc.synopsis << collapsed(line);
            continue;
        }
        in_usage = false;
        if (!line.isEmpty() && !line.front().isSpace()) {
            kind.reset();
            if (line.endsWith(QLatin1Char(':'))) {
                if (line.startsWith(QStringLiteral("Órdenes")))
                    kind = Kind::Commands;
                else if (line.startsWith(QLatin1String("Opciones")))
                    kind = Kind::Options;
                else if (line.startsWith(QStringLiteral("Códigos de salida")))
                    kind = Kind::ExitStatus;
            }
            continue;
        }
        if (!kind || line.trimmed().isEmpty())
            continue;
        QList<Entry> &list = doc.entries[*kind];
        const QRegularExpressionMatch m = entry.match(line);
        if (m.hasMatch()) {
            list << Entry{m.captured(1), collapsed(m.captured(2))};
        } else if (!list.isEmpty()) {
            list.last().description = collapsed(list.last().description + QLatin1Char(' ') + line);
        }
    }
    return doc;
}

// Arguments of a man macro line: blank separated, double quotes group.
QStringList macro_arguments(const QString &rest)
{
    QStringList args;
    QString current;
    bool quoted = false;
    bool any = false;
    for (const QChar c : rest) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            any = true;
        } else if (c.isSpace() && !quoted) {
            if (any || !current.isEmpty())
                args << current;
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    if (any || !current.isEmpty())
        args << current;
    return args;
}

// The text a reader sees of roff source: font changes dropped, escapes resolved.
QString roff_text(QString text)
{
    static const QRegularExpression font(QStringLiteral("\\\\f(?:[BIRP]|\\(..|\\[[^\\]]*\\])"));
    text.remove(font);
    text.replace(QLatin1String("\\-"), QLatin1String("-"));
    text.replace(QLatin1String("\\(lq"), QString(QChar(0x201C)));
    text.replace(QLatin1String("\\(rq"), QString(QChar(0x201D)));
    text.replace(QLatin1String("\\&"), QString());
    text.replace(QLatin1String("\\e"), QLatin1String("\\"));
    text.replace(QLatin1String("\\ "), QLatin1String(" "));
    return text;
}

// A text line or a font macro (.B, .I, .BR, ...) as the words it prints. The
// alternating-font macros join their arguments without blanks.
QString printed_words(const QString &line)
{
    if (!line.startsWith(QLatin1Char('.')))
        return roff_text(line);
    const int blank = line.indexOf(QLatin1Char(' '));
    const QString macro = line.mid(1, blank < 0 ? -1 : blank - 1);
    const QStringList args = macro_arguments(blank < 0 ? QString() : line.mid(blank + 1));
    if (macro == QLatin1String("B") || macro == QLatin1String("I"))
        return roff_text(args.join(QLatin1Char(' ')));
    if (macro.size() == 2 && QStringLiteral("BIR").contains(macro[0])
        && QStringLiteral("BIR").contains(macro[1]))
        return roff_text(args.join(QString()));
    return QString();
}

bool is_font_macro(const QString &line)
{
    static const QRegularExpression font(QStringLiteral("^\\.(?:B|I|[BIR][BIR])(?:\\s|$)"));
    return font.match(line).hasMatch();
}

// Manual page: .SH ÓRDENES / OPCIONES* / ESTADO DE SALIDA hold .TP entries (tag on
// the next line, the description up to the next structural macro); SINOPSIS lists
// the usage forms separated by .br.
Document read_manual(const QString &source)
{
    Document doc;
    std::optional<Kind> kind;
    bool in_synopsis = false;
    QString usage;
    enum { Outside, Tag, Body } state = Outside;

    const auto end_usage = [&] {
        if (!collapsed(usage).isEmpty())
            doc.synopsis << collapsed(usage);
        usage.clear();
    };

    for (const QString &line : source.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String(".\\\"")))
            continue;
        if (line.startsWith(QLatin1String(".SH"))) {
            if (in_synopsis)
                end_usage();
            const QString name = macro_arguments(line.mid(3)).join(QLatin1Char(' '));
            in_synopsis = name == QLatin1String("SINOPSIS");
            kind.reset();
            if (name == QStringLiteral("ÓRDENES"))
                kind = Kind::Commands;
            else if (name.startsWith(QLatin1String("OPCIONES")))
                kind = Kind::Options;
            else if (name == QLatin1String("ESTADO DE SALIDA"))
                kind = Kind::ExitStatus;
            state = Outside;
            continue;
        }
        if (in_synopsis) {
            if (line.startsWith(QLatin1String(".br")))
                end_usage();
            else
                usage += QLatin1Char(' ') + printed_words(line);
            continue;
        }
        if (!kind)
            continue;
        if (line.startsWith(QLatin1String(".TP"))) {
            state = Tag;
            continue;
        }
        const bool structural = line.startsWith(QLatin1Char('.')) && !is_font_macro(line);
        if (structural) {
            state = Outside;
            continue;
        }
        QList<Entry> &list = doc.entries[*kind];
        if (state == Tag) {
            list << Entry{collapsed(printed_words(line)), QString()};
            state = Body;
        } else if (state == Body) {
            list.last().description =
                collapsed(list.last().description + QLatin1Char(' ') + printed_words(line));
        }
    }
    return doc;
}

QString run_help()
{
    QProcess cli;
    cli.start(bin_dir() + QStringLiteral("/vaskelconverter-cli"), {QStringLiteral("--help")});
    if (!cli.waitForFinished(30000) || cli.exitCode() != 0)
        return QString();
    return QString::fromUtf8(cli.readAllStandardOutput());
}

QString read_file(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QStringList tags(const QList<Entry> &entries)
{
    QStringList result;
    for (const Entry &e : entries)
        result << e.tag;
    return result;
}

}  // namespace

class TestCliManual : public QObject {
    Q_OBJECT

private:
    Document help_;
    Document manual_;

private slots:
    void initTestCase()
    {
#ifndef Q_OS_LINUX
        QSKIP("the manual page is part of the Linux package");
#endif
        const QString help = run_help();
        QVERIFY2(!help.isEmpty(), "vaskelconverter-cli --help gave no text");
        const QString page =
            read_file(bin_dir() + QStringLiteral("/packaging/vaskelconverter-cli.1"));
        QVERIFY2(!page.isEmpty(), "the configured manual page is missing from the build tree");
        help_ = read_help(help);
        manual_ = read_manual(page);
    }

    void both_documents_were_read()
    {
        // Guards the parsers: a format change that hid every entry would pass the
        // comparisons below vacuously.
        for (const Document *doc : {&help_, &manual_}) {
            QVERIFY(!doc->synopsis.isEmpty());
            QVERIFY(doc->entries.value(Kind::Commands).size() >= 2);
            QVERIFY(tags(doc->entries.value(Kind::Options)).contains(QStringLiteral("--version")));
            QVERIFY(tags(doc->entries.value(Kind::ExitStatus)).contains(QStringLiteral("130")));
        }
    }

    void same_synopsis()
    {
        QCOMPARE(manual_.synopsis, help_.synopsis);
    }

    void same_entries_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("órdenes") << int(Kind::Commands);
        QTest::newRow("opciones") << int(Kind::Options);
        QTest::newRow("estado de salida") << int(Kind::ExitStatus);
    }

    void same_entries()
    {
        QFETCH(int, kind);
        const QList<Entry> in_help = help_.entries.value(Kind(kind));
        const QList<Entry> in_manual = manual_.entries.value(Kind(kind));

        QStringList help_tags = tags(in_help);
        QStringList manual_tags = tags(in_manual);
        help_tags.sort();
        manual_tags.sort();
        QCOMPARE(manual_tags, help_tags);

        // The manual may say more, but starts with the help's own words.
        for (const Entry &h : in_help) {
            bool described = false;
            QString found;
            for (const Entry &m : in_manual) {
                if (m.tag != h.tag)
                    continue;
                found = m.description;
                described = described || m.description.startsWith(h.description);
            }
            QVERIFY2(described, qPrintable(QStringLiteral("%1\n  --help: %2\n  manual: %3")
                                               .arg(h.tag, h.description, found)));
        }
    }
};

QTEST_GUILESS_MAIN(TestCliManual)
#include "test_cli_manual.moc"
