#pragma once

#include <QObject>

namespace platform::db { class Database; }
namespace platform::ui {
class LanguageDispatcher;
class Localizer;
class QtTranslations;
} // namespace platform::ui

// The shared data module: the connection every statement reaches through
// the alias "Data_Base", the language dispatcher of the report windows and
// the localizer of the widgets' built-in texts. Its component name is
// "DataModule_Library"; its parts keep theirs ("Database1",
// "siLangDispatcher_Main", "cxLocalizer").
class TDataModule_Library : public QObject {
    Q_OBJECT
public:
    explicit TDataModule_Library(QObject* parent = nullptr);
    ~TDataModule_Library() override;

    platform::db::Database* Database1 = nullptr;
    platform::ui::LanguageDispatcher* siLangDispatcher_Main = nullptr;
    platform::ui::Localizer* cxLocalizer = nullptr;
    // Qt's translation for the dispatcher's language.
    platform::ui::QtTranslations* qtTranslations = nullptr;

    // Makes that company the session's current one.
    void SetEmpresa(double codigo_empresa);

    // The localizer file beside the host's executable.
    static QString localizerFilePath();

private:
    void DataModuleCreate(QObject* Sender);
    void Database1AfterConnect(QObject* Sender);
};

// The one instance between start-up and release.
extern TDataModule_Library* DataModule_Library;
