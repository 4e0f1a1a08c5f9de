// The localizer's file reader on any file contents.
//
// Properties: loading gives the languages or a std::runtime_error, nothing
// else (no other exception, no allocation beyond the file's size); a failed
// load keeps what was loaded before; it lists no more languages than the
// file has "=" lines; whatever language is chosen stays within the list;
// and a translation is either the built-in text or the text a "key=value"
// line of the file gives that very key.

#include "fuzz_common.h"

#include "platform/ui/localizer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <stdexcept>

namespace {

using fuzz::require;
using platform::ui::Localizer;

// Both live as long as the process: Qt's own teardown comes first at exit.
QCoreApplication* application = nullptr;
QTemporaryDir* folder = nullptr;
QString knownFile; // two languages, loaded before each input

QString writeFile(const QString& name, const uint8_t* data, size_t size)
{
    const QString path = folder->filePath(name);
    QFile file(path);
    const bool written = file.open(QIODevice::WriteOnly)
                         && file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size);
    if (!written)
        qFatal("cannot write the fuzz input");
    return path;
}

// The "key=value" lines of the file, as (key, value), blanks around both
// dropped.
QList<QPair<QString, QString>> assignments(const QString& text)
{
    QList<QPair<QString, QString>> found;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            found.append({line.left(equals).trimmed(), line.mid(equals + 1).trimmed()});
    }
    return found;
}

void checkLoaded(Localizer& localizer, const QString& text)
{
    const QList<QPair<QString, QString>> lines = assignments(text);
    const int count = localizer.languageCount();
    require(count <= lines.size(), "no more languages than the file has entries");

    QStringList keys{QStringLiteral("DatePopupToday"), QString()};
    for (qsizetype i = 0; i < lines.size() && keys.size() < 10; ++i)
        keys << lines[i].first;
    const QString builtIn = QStringLiteral("\x01built-in");
    localizer.setActive(true);
    for (const int wanted : {-1, 0, 1, count - 1, count, 1 << 30}) {
        localizer.setLanguage(wanted);
        const int chosen = localizer.language();
        require(chosen >= 0 && (count == 0 ? chosen == 0 : chosen < count), "the language stays within the list",
                QStringLiteral("%1 of %2").arg(chosen).arg(count));
        for (const QString& key : std::as_const(keys)) {
            const QString translation = localizer.translate(key, builtIn);
            if (translation == builtIn)
                continue;
            require(lines.contains(qMakePair(key, translation)), "a translation is the file's text for that key",
                    key + QStringLiteral(" -> ") + translation);
        }
    }
    localizer.setActive(false);
    require(localizer.translate(QStringLiteral("DatePopupToday"), QStringLiteral("Today")) == QLatin1String("Today"),
            "an inactive localizer keeps the built-in texts");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    application = new QCoreApplication(*argc, *argv);
    folder = new QTemporaryDir;
    if (!folder->isValid())
        qFatal("cannot create the fuzz folder");
    std::atexit([] { folder->remove(); });
    const QByteArray known = "[Languages]\n0=English\n1=Portugu\xc3\xaas\n"
                             "[English]\nDatePopupToday=Today\n"
                             "[Portugu\xc3\xaas]\nDatePopupToday=Hoje\n";
    knownFile = writeFile(QStringLiteral("known.ini"), reinterpret_cast<const uint8_t*>(known.constData()),
                          size_t(known.size()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = writeFile(QStringLiteral("input.ini"), data, size);
    Localizer localizer;
    localizer.loadFromFile(knownFile);
    try {
        localizer.loadFromFile(path);
    } catch (const std::runtime_error&) {
        require(localizer.languageCount() == 2 && localizer.languageName(1) == QStringLiteral("Português"),
                "a failed load keeps what was loaded before");
        return 0;
    }
    checkLoaded(localizer, fuzz::utf8Text(data, size));
    return 0;
}
