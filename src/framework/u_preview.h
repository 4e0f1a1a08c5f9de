#pragma once

#include "framework/form.h"
#include "platform/report/report_search.h"

#include <memory>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QToolButton;
class QModelIndex;
class TNumEdit;

namespace platform::report {
class Report;
class ReportViewer;
} // namespace platform::report

namespace framework {
class SpeedButton;
}

// The report preview: shows a finished report page by page with paging, a
// page field, zoom, printing and page thumbnails. It never changes the
// report's layout or data. The report is generated once per showing, the
// first time the page field gets the focus (which it does as the window
// opens); a data error then goes to the application's error handling and the
// window stays open, so the next entry into the field generates again.
//
// While a long report is counted the status line shows the count growing
// and the pages counted so far can be viewed; closing the window (Esc too)
// stops the count. Beyond paging it finds text in the printed pages (Ctrl+F
// to the find box, Enter or F3 for the next match, Shift+F3 for the
// previous, with or without regard to case and accents) and saves the
// report as a PDF file (Ctrl+S) through the "PDFFile" device's writer.
class TF_Preview : public framework::Form {
    Q_OBJECT
public:
    explicit TF_Preview(QWidget* parent = nullptr);
    ~TF_Preview() override;

    // Shows the report modally; returns once the window is closed. The
    // caller keeps the report and releases this window afterwards.
    void Execute(platform::report::Report* Report);

    platform::report::ReportViewer* ppViewer1 = nullptr;
    QFrame* ToolBar1 = nullptr;
    framework::SpeedButton* B_Sair = nullptr;
    framework::SpeedButton* B_Imprime = nullptr;
    framework::SpeedButton* SpeedButton3 = nullptr;
    framework::SpeedButton* SpeedButton4 = nullptr;
    framework::SpeedButton* SpeedButton5 = nullptr;
    framework::SpeedButton* SpeedButton6 = nullptr;
    TNumEdit* NumEdit1 = nullptr;
    QComboBox* AdrockComboBox1 = nullptr;
    QLabel* L_Status = nullptr;
    QListView* Thumbnails = nullptr;
    QLineEdit* edtLocalizar = nullptr;
    framework::SpeedButton* B_LocalizarAnterior = nullptr;
    framework::SpeedButton* B_LocalizarProxima = nullptr;
    QToolButton* chkMaiusculas = nullptr;
    QToolButton* chkAcentos = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Imprime1 = nullptr;
    QAction* SalvarPDF1 = nullptr;
    QAction* Irparapgina1 = nullptr;
    QAction* Zoom1 = nullptr;
    QAction* Localizar1 = nullptr;
    QAction* LocalizarProxima1 = nullptr;
    QAction* LocalizarAnterior1 = nullptr;
    QAction* Sair1 = nullptr;

    void FormShow(QObject* Sender);
    void NumEdit1Enter(QObject* Sender);
    void NumEdit1Exit(QObject* Sender);
    void NumEdit1KeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void ppViewer1PageChange(QObject* Sender);
    void ppViewer1StatusChange(QObject* Sender);
    void AdrockComboBox1Change(QObject* Sender);
    void SpeedButton3Click(QObject* Sender);
    void SpeedButton4Click(QObject* Sender);
    void SpeedButton5Click(QObject* Sender);
    void SpeedButton6Click(QObject* Sender);
    void B_ImprimeClick(QObject* Sender);
    void B_SairClick(QObject* Sender);
    void Imprime1Click(QObject* Sender);
    void Irparapgina1Click(QObject* Sender);
    void Zoom1Click(QObject* Sender);
    void Sair1Click(QObject* Sender);
    void SalvarPDF1Click(QObject* Sender);
    void Localizar1Click(QObject* Sender);
    void LocalizarProxima1Click(QObject* Sender);
    void LocalizarAnterior1Click(QObject* Sender);
    void ThumbnailsClick(QObject* Sender, const QModelIndex& Index);

    // The report's pages have been generated for the current showing.
    bool executed() const { return Executed; }
    // The match the find box last found; invalid when none.
    platform::report::TextMatch currentMatch() const { return m_match; }

    // Stops a count still going on, then closes.
    void done(int result) override;

private:
    QFrame* buildToolBar();
    QWidget* buildPagingGroup(QWidget* parent);
    QWidget* buildZoomGroup(QWidget* parent);
    QWidget* buildFindGroup(QWidget* parent);
    void buildPopupMenu();
    void bindHandlers();
    void findInReport(bool forward);
    // Highlights the thumbnail of the page shown and scrolls it into view.
    void showCurrentThumbnail();

    bool Executed = false;
    class ThumbnailModel;
    class ThumbnailDelegate;
    ThumbnailModel* m_thumbnails = nullptr;
    std::unique_ptr<platform::report::ReportSearch> m_search;
    platform::report::TextMatch m_match;
};

// The preview a report window has open, while it is open.
extern TF_Preview* F_Preview;
