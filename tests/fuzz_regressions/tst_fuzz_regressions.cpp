// Faults the fuzzers found, each kept as a case: statements the engines
// read differently from the translator, logos whose picture held memory the
// decoder never wrote, and localizer files whose values Qt deserialized.

#include "common/bitmaps.h"
#include "common/sql_fixture.h"
#include "data/logo_bitmap.h"
#include "platform/db/catalog.h"
#include "platform/db/db_error.h"
#include "platform/db/dialect.h"
#include "platform/db/query.h"
#include "platform/ui/localizer.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using platform::db::Catalog;
using platform::db::DbError;
using namespace platform::db::dialect;

namespace {

// Regression cases from fuzzing: SQL the translator used to rewrite so that SQLite or PostgreSQL
// read it differently from Oracle, bitmaps whose decoded picture depended on memory the decoder
// never wrote, and localizer values read as something other than plain text. The helper here
// builds a fresh Catalog and Translator per call and returns the one statement produced, so every
// data row is translated independently. The SQL rows pair an Oracle statement with the exact
// SQLite and PostgreSQL text, or with the "line, column" position a refusal must name. bitmap and
// grayPalette assemble BMP files byte by byte so a case can cut rows, claim more pixels than it
// carries or move the pixel offset, and the localizer case writes its own ini file into a
// temporary directory.
QString translated(Target target, const QString& oracle)
{
    Catalog catalog;
    Translator translator(target, catalog);
    // A refused statement leaves this call as a DbError, which refusesWhatTheEnginesReadOtherwise
    // catches; the dereference relies on translate having produced a translation.
    const Translation translation = *translator.translate(oracle);
    // Returning a marker instead of failing turns a statement split in two, or an empty
    // translation, into an ordinary QCOMPARE mismatch that shows the difference.
    if (translation.statements.size() != 1)
        return QStringLiteral("<not one statement>");
    return translation.statements.front().sql;
}

// A Windows bitmap with a BITMAPINFOHEADER: the pixel offset, the colours
// and the pixel bytes as given.
QByteArray bitmap(qint32 width, qint32 height, quint16 bits, quint32 compression, const QByteArray& palette,
                  const QByteArray& pixels, std::optional<quint32> pixelOffset = std::nullopt)
{
    // The 40-byte BITMAPINFOHEADER: size at 0, width at 4, height at 8, planes at 12, bits per
    // pixel at 14, compression at 16, image size at 20 and colours used at 32; fields it leaves
    // zero stay zero.
    QByteArray info(40, '\0');
    qToLittleEndian<quint32>(40, info.data());
    qToLittleEndian<qint32>(width, info.data() + 4);
    qToLittleEndian<qint32>(height, info.data() + 8);
    qToLittleEndian<quint16>(1, info.data() + 12);
    qToLittleEndian<quint16>(bits, info.data() + 14);
    qToLittleEndian<quint32>(compression, info.data() + 16);
    qToLittleEndian<quint32>(quint32(pixels.size()), info.data() + 20);
    // Each palette entry takes four bytes, so 16 bytes of palette record 4 colours.
    qToLittleEndian<quint32>(quint32(palette.size() / 4), info.data() + 32);
    // The 14-byte file header: "BM", the file size at offset 2 and the offset of the pixel bytes
    // at offset 10.
    QByteArray file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    // Without an override the pixels start just after both headers and the palette: for a
    // four-colour palette that is 14 + 40 + 16 = 70.
    const quint32 offset = quint32(file.size() + info.size() + palette.size());
    qToLittleEndian<quint32>(offset + quint32(pixels.size()), file.data() + 2);
    // The optional offset lets a case point the pixel data elsewhere, for example to 14, inside
    // the info header, while the file size still counts the real pixel bytes.
    qToLittleEndian<quint32>(pixelOffset.value_or(offset), file.data() + 10);
    return file + info + palette + pixels;
}

// Grey entries with equal blue, green and red bytes of i * 60 and a zero fourth byte; four colours
// give 0, 60, 120 and 180.
QByteArray grayPalette(int colours)
{
    QByteArray palette;
    for (int i = 0; i < colours; ++i)
        palette.append(char(i * 60)).append(char(i * 60)).append(char(i * 60)).append('\0');
    return palette;
}

} // namespace

// Each private slot is one test; QtTest runs a slot once per row that its "_data" slot adds, and
// the slot reads the row's columns with QFETCH.
class TestFuzzRegressions : public QObject {
    Q_OBJECT

private slots:
    // Each case once joined two tokens, or split one, differently from how
    // Oracle (and the translator) read them.
    void translationKeepsTokensApart_data()
    {
        // One input column, Oracle's text, and the exact text expected for each engine.
        QTest::addColumn<QString>("oracle");
        QTest::addColumn<QString>("sqlite");
        QTest::addColumn<QString>("postgres");

        // A space goes between x and the literal so neither engine reads x'41' as a blob literal;
        // the column stays named x with the value '41'.
        QTest::newRow("x before a literal is no blob prefix")
            << "select x'41' from dual" << "select x '41' from dual" << "select x '41' from dual";
        QTest::newRow("e before a literal is no escape-string prefix")
            << "select e'\\', ':a' from dual" << "select e '\\', ':a' from dual" << "select e '\\', ':a' from dual";
        QTest::newRow("u& before a literal is no Unicode-string prefix")
            << "select u&'\\0041' from dual" << "select u& '\\0041' from dual" << "select u& '\\0041' from dual";
        QTest::newRow("u& before a quoted name is no Unicode-name prefix")
            << "select u&\"x\" from t" << "select u& \"x\" from t" << "select u& \"x\" from t";
        QTest::newRow("rewritten literals stay two")
            << "select N'a'q'[b]' from dual" << "select 'a' 'b' from dual" << "select 'a' 'b' from dual";
        QTest::newRow("number and name stay two") << "select 0x1F from dual" << "select 0 x1F from dual"
                                                  << "select 0 x1F from dual";
        QTest::newRow("name and rewritten chain stay two")
            << "select e'x' || c from t" << "select e ora_concat('x' , c) from t"
            << "select e NULLIF(concat('x' , c),'') from t";
        // The engines end a line comment only at a line feed, so one is put before the carriage
        // return; "+ 1" stays code and the sum is 2, as sqliteAnswersAsOracle checks.
        QTest::newRow("line comment ended by a carriage return")
            << "select 1 -- c\r+ 1 x from dual" << "select 1 -- c\n\r+ 1 x from dual"
            << "select 1 -- c\n\r+ 1 x from dual";
        // For PostgreSQL DECODE becomes a CASE comparing with IS NOT DISTINCT FROM; the comment's
        // line feed stays inside the parentheses around the expression, so the closing parenthesis
        // is not swallowed by the comment.
        QTest::newRow("line comment closing a rewritten argument")
            << "select decode(a -- note\n, 1, 'x', 'y') from t" << "select decode(a -- note\n, 1, 'x', 'y') from t"
            << "select (CASE WHEN (a -- note\n) IS NOT DISTINCT FROM (1) THEN ('x') ELSE ('y') END) from t";
        // PostgreSQL nests block comments, so an opener inside a comment is split into "/ *" and
        // the comment ends where Oracle ends it.
        QTest::newRow("comment opener inside a comment")
            << "select /* a /* b */ 1 from dual" << "select /* a / * b */ 1 from dual"
            << "select /* a / * b */ 1 from dual";
        // The slash-star pairs formed by the inner characters are split for the same reason, here
        // both in the leading comment and in the trailing one.
        QTest::newRow("comment whose last slash meets the closing star")
            << "select /*/*/ 1 from dual /* a //*/" << "select /*/ */ 1 from dual /* a // */"
            << "select /*/ */ 1 from dual /* a // */";
        // PostgreSQL gets numbered parameters, $1 and $2, in the order they appear; SQLite keeps
        // the named ones as written.
        QTest::newRow("keyword touching a parameter")
            << "select case when a = 1 then:x else:y end from t" << "select case when a = 1 then:x else:y end from t"
            << "select case when a = 1 then $1 else $2 end from t";
        // The ":0" right after a number is still a parameter, which PostgreSQL receives as $1 set
        // apart from the number.
        QTest::newRow("number touching a parameter")
            << "select M.0.E0:0 from t" << "select M.0.E0:0 from t" << "select M.0.E0 $1 from t";
        // A space keeps the parameter from running into PostgreSQL's "::" cast operator.
        QTest::newRow("parameter touching a cast")
            << "select :a::b from t" << "select :a ::b from t" << "select $1 ::b from t";
        QTest::newRow("parameter touching a parenthesis")
            << "select :a(1) from t" << "select :a (1) from t" << "select $1 (1) from t";
        // Oracle reads '' as NULL, so the empty literal becomes NULL and the colon before it
        // stands alone rather than starting a parameter name.
        QTest::newRow("colon before an empty literal")
            << "select :'' from t" << "select : NULL from t" << "select : NULL from t";
        // Parameter names are lower-cased for SQLite; for PostgreSQL the concatenation becomes
        // NULLIF(concat(...), ''), so an empty result is NULL, and the parameter inside it is cast
        // to text.
        QTest::newRow("parameter before a rewritten chain")
            << "select :Em:resa || 'x' from t" << "select :em ora_concat(:resa , 'x') from t"
            << "select $1 NULLIF(concat($2::text , 'x'),'') from t";
    }

    // The same Oracle text must give the expected text for both targets in turn.
    void translationKeepsTokensApart()
    {
        QFETCH(QString, oracle);
        QFETCH(QString, sqlite);
        QFETCH(QString, postgres);
        QCOMPARE(translated(Target::SQLite, oracle), sqlite);
        QCOMPARE(translated(Target::PostgreSQL, oracle), postgres);
    }

    // Characters the engines give a meaning of their own (quotes, parameter
    // marks, the end of a C string), or take as part of a name, have none
    // in Oracle's SQL: the translator refuses them with their position.
    void refusesWhatTheEnginesReadOtherwise_data()
    {
        QTest::addColumn<QString>("oracle");
        // The "line N, column M" text the refusal message must contain.
        QTest::addColumn<QString>("position");

        // "delete from t" is 13 characters, so the NUL is at column 14.
        QTest::newRow("NUL between statement parts") << QStringLiteral("delete from t") + QChar(0) + "where a = 1"
                                                     << "line 1, column 14";
        // "select 'a" is 9 characters, so the NUL inside the literal is at column 10.
        QTest::newRow("NUL inside a literal") << QStringLiteral("select 'a") + QChar(0) + "b' from dual"
                                              << "line 1, column 10";
        QTest::newRow("back-quoted name") << "select `a` from t" << "line 1, column 8";
        QTest::newRow("bracketed name") << "select [a, 'b'] from t" << "line 1, column 8";
        QTest::newRow("hash inside a name") << "select a#b from t" << "line 1, column 9";
        QTest::newRow("at sign") << "select @x from t" << "line 1, column 8";
        QTest::newRow("question mark") << "select ? from t" << "line 1, column 8";
        // The dollar of $1 is the 27th character of the statement.
        QTest::newRow("dollar number") << "select a from t where b = $1" << "line 1, column 27";
        QTest::newRow("dollar quote") << "select $$x$$ from t" << "line 1, column 8";
        // "select :a" ends at column 9, so the no-break space right after the parameter is at
        // column 10.
        QTest::newRow("no-break space after a parameter") << QStringLiteral("select :a\u00a0from t")
                                                          << "line 1, column 10";
        QTest::newRow("symbol after a parameter") << QStringLiteral("select :a\u20ac from t") << "line 1, column 10";
        QTest::newRow("superscript digit before a name") << QStringLiteral("select \u00b9x from t")
                                                         << "line 1, column 8";
    }

    void refusesWhatTheEnginesReadOtherwise()
    {
        QFETCH(QString, oracle);
        QFETCH(QString, position);
        // Both targets must refuse; a translation on either one fails the row.
        for (const Target target : {Target::SQLite, Target::PostgreSQL}) {
            try {
                translated(target, oracle);
                QFAIL("the statement was translated");
            } catch (const DbError& error) {
                QVERIFY2(error.message().contains(position), qPrintable(error.message()));
                // Eight characters are enough to catch the message quoting the statement, for
                // example "select `" or "delete f".
                QVERIFY2(!error.message().contains(oracle.left(8)), qPrintable(error.message())); // never the text
            }
        }
    }

    // DECODE written out for PostgreSQL copies its expression into every
    // comparison: nested DECODEs grew the statement exponentially (the
    // fuzzer's 867 characters ran out of time and memory). Past a bound the
    // translation is refused; nesting as statements do it still translates.
    void nestedDecodesBeyondABoundAreRefused()
    {
        // Each level wraps the previous expression as DECODE's first argument, with four search
        // values and a default.
        auto nested = [](int levels) {
            QString expression = QStringLiteral("a");
            for (int level = 0; level < levels; ++level)
                expression = QStringLiteral("decode(%1, 1, 'x', 2, 'y', 3, 'z', 4, 'w', 'v')").arg(expression);
            return QStringLiteral("select %1 from t").arg(expression);
        };
        const QString three = translated(Target::PostgreSQL, nested(3));
        // Each DECODE level compares its expression four times and each comparison copies the
        // level below, so three levels give 4 + 16 + 64 = 84 comparisons; fourteen levels would
        // give more than 350 million.
        QCOMPARE(three.count(QLatin1String("IS NOT DISTINCT FROM")), 4 + 4 * 4 + 4 * 4 * 4);
        try {
            translated(Target::PostgreSQL, nested(14));
            QFAIL("the statement was translated");
        } catch (const DbError& error) {
            // The refusal is checked only by the "too large" wording, not by a size.
            QVERIFY2(error.message().contains(QLatin1String("too large")), qPrintable(error.message()));
        }
    }

    // SET ROLE's password becomes a value, so it may hold what a statement
    // may not.
    void setRoleKeepsItsPassword_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("hash") << "abc#1";
        QTest::newRow("dollar") << "pa$$";
    }

    void setRoleKeepsItsPassword()
    {
        QFETCH(QString, password);
        // For SQLite the password reaches ora_set_role as a quoted literal, so a hash or dollar
        // inside it is no longer statement syntax.
        QCOMPARE(translated(Target::SQLite, "SET ROLE TARCO_USER IDENTIFIED BY " + password),
                 "SELECT ora_set_role('TARCO_USER', '" + password + "')");
        Catalog catalog;
        Translator translator(Target::PostgreSQL, catalog);
        const Translation translation = *translator.translate("SET ROLE TARCO_USER IDENTIFIED BY " + password);
        // For PostgreSQL the role and password are carried as fixed values beside the statement
        // rather than inside its text.
        QCOMPARE(translation.statements.front().fixedValues, (QStringList{QStringLiteral("TARCO_USER"), password}));
    }

    // Run on SQLite, the statement gives what Oracle gives.
    void sqliteAnswersAsOracle_data()
    {
        QTest::addColumn<QString>("oracle");
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("value");
        // The line after the carriage return is code, so 1 + 1 gives 2, named X.
        QTest::newRow("the line after a carriage return counts") << "select 1 -- c\r+ 1 x from dual" << "X" << 2.0;
        // 0x1F reads as the number 0 followed by the alias x1F, which the engine reports
        // upper-cased.
        QTest::newRow("0x1F is zero named x1F") << "select 0x1F from dual" << "X1F" << 0.0;
    }

    void sqliteAnswersAsOracle()
    {
        QFETCH(QString, oracle);
        QFETCH(QString, field);
        QFETCH(double, value);
        SqlFixture fixture(QStringLiteral("fuzz_regressions"), QStringLiteral("CREATE TABLE t (a NUMBER)"));
        platform::db::Query query;
        query.setSqlText(oracle);
        // Opening the query executes the translated statement, so the row checks what the engine
        // computes, not only the text.
        query.open();
        QCOMPARE(query.fieldCount(), 1);
        QCOMPARE(query.fieldByName(field).asFloat(), value);
    }

    // The decoder leaves the rows it cannot read, and the pixels a
    // run-length stream skips, as it found the memory: such a logo gives no
    // picture. A complete one always gives the same picture.
    void logoNeedsAllItsPixels_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("picture");

        // A complete bitmap from the shared test helpers.
        const QByteArray saved = bmpBytes();
        const QByteArray rows8(8, '\1'); // two rows of four palette indices
        QTest::newRow("complete") << saved << true;
        // Cutting the last five bytes leaves the last row short.
        QTest::newRow("last row cut short") << saved.chopped(5) << false;
        // The header claims 512 by 512 pixels at 24 bits while only 30 pixel bytes follow.
        QTest::newRow("rows claimed beyond the data") << bitmap(512, 512, 24, 0, {}, QByteArray(30, 'x')) << false;
        QTest::newRow("palette and rows") << bitmap(4, 2, 8, 0, grayPalette(4), rows8) << true;
        // The pixel offset is moved to 14, inside the info header, and a picture is still
        // expected.
        QTest::newRow("pixel offset inside the header") << bitmap(4, 2, 8, 0, grayPalette(4), rows8, 14) << true;
        // Only the first four bytes, one of the two rows, are given.
        QTest::newRow("palette, a row missing") << bitmap(4, 2, 8, 0, grayPalette(4), rows8.left(4)) << false;
        // Compression 1 is 8-bit run-length encoding; two bytes of stream cannot cover a 512 by
        // 512 picture.
        QTest::newRow("run-length stream ending early")
            << bitmap(512, 512, 8, 1, grayPalette(4), QByteArray("\x00\x01", 2)) << false;
        QTest::newRow("run-length stream of every pixel")
            << bitmap(4, 2, 8, 1, grayPalette(4), QByteArray("\x04\x01\x00\x00\x04\x02\x00\x01", 8)) << false;
    }

    void logoNeedsAllItsPixels()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, picture);
        // Decoding the same bytes twice and comparing in one pixel format catches pixels taken
        // from memory the decoder never wrote, which may differ from run to run.
        const std::optional<QImage> first = decodeLogoBitmap(bytes);
        QCOMPARE(first.has_value(), picture);
        if (!picture)
            return;
        const std::optional<QImage> second = decodeLogoBitmap(bytes);
        QVERIFY(second.has_value());
        QCOMPARE(second->convertToFormat(QImage::Format_ARGB32), first->convertToFormat(QImage::Format_ARGB32));
    }

    // A localizer value is the text as written. Read as settings, an
    // "@Variant(...)" value had Qt deserialize it (one claiming 29 GB made
    // it try to allocate them) and a text with commas became a list.
    void localizerReadsValuesAsText_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("variant claiming 29 GB") << QByteArray("@Variant(\\0\\0\\0\\t7f\\0\\0\\0\\x0)");
        QTest::newRow("byte array") << QByteArray("@ByteArray(abc)");
        // A text with a non-ASCII character and commas; it must come back whole rather than as a
        // list.
        QTest::newRow("commas") << QByteArray("Arraste o cabe\xc3\xa7" "alho aqui, para agrupar, por coluna");
    }

    void localizerReadsValuesAsText()
    {
        QFETCH(QByteArray, value);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("localizer.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A [Languages] section names language 0 and a section of that name holds the key under
        // test, written as raw bytes so the value reaches the file exactly as given.
        file.write("[Languages]\n0=Portugu\xc3\xaas\n[Portugu\xc3\xaas]\nGridGroupByBox=" + value + "\n");
        file.close();
        platform::ui::Localizer localizer;
        localizer.loadFromFile(file.fileName());
        localizer.setActive(true);
        // The expected text is the value decoded as UTF-8 exactly as written, with no variant
        // decoding and no splitting at commas.
        QCOMPARE(localizer.translate(QStringLiteral("GridGroupByBox"), QStringLiteral("?")), QString::fromUtf8(value));
    }
};

// The .moc include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestFuzzRegressions)
#include "tst_fuzz_regressions.moc"
