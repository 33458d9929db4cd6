/*
 * Drives the export dialog. It reads the visible page's path and options and refuses a bad path or
 * an unwanted replacement on the GUI thread, then hands a copy of the request to LogExport::run on
 * a QThread. A 100 ms QTimer reads the shared Progress counters to fill the bar, and
 * Progress::cancel is the only signal back to the worker. When the thread finishes, runFinished
 * deletes it, restores the controls, reports the error or outcome and emits exportFinished.
 * running() only tests m_thread, so close, Esc and the destructor all become a cancel while a run
 * exists.
 */
#include "logExport_u.h"

#include "ui_logExport_u.h"

#include "app_error.h"
#include "clock.h"
#include "diag_log.h"
#include "msg_box.h"
#include "settings.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QThread>

namespace {

// kFilters and kFilterExtensions are matched by index: SaveDialog1TypeChange maps a filter to its
// extension by position, and browse selects filters by indexes 0 to 2, so both lists must keep the
// same order.
const QStringList kFilters = {QStringLiteral("テキスト ファイル (*.txt)"),
                              QStringLiteral("CSV ファイル (*.csv)"),
                              QStringLiteral("エクセル ファイル (*.xlsx)")};
const QStringList kFilterExtensions = {QStringLiteral(".txt"), QStringLiteral(".csv"),
                                       QStringLiteral(".xlsx")};

// AppError carries a message meant for the user; any other exception falls back to what() read as
// UTF-8.
QString exceptionText(const std::exception& error)
{
    if (const auto* appError = dynamic_cast<const AppError*>(&error))
        return appError->message();
    return QString::fromUtf8(error.what());
}

} // namespace

TfrmExport::TfrmExport(const QString& databasePath, Memory& memory, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TfrmExport>())
    , m_databasePath(databasePath)
    , m_memory(memory)
{
    ui->setupUi(this);
    // FormCreate reads the ui widgets, so it must run after setupUi.
    FormCreate();
}

TfrmExport::~TfrmExport()
{
    // The worker holds a raw pointer to *m_progress and writes m_outcome and m_error, so a running
    // export is cancelled and waited for before the thread, m_progress and ui are destroyed.
    if (m_thread) {
        m_progress->cancel.store(true);
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    // Stores the checkbox states through the Memory reference, which must outlive the window.
    FormDestroy();
}

void TfrmExport::FormCreate()
{
    LogDetail("TfrmExport.FormCreate");
    setDates(Clock::now().date());
    ui->EdtPath->setText(m_memory.expPath);
    ui->EdtTaiPath->setText(m_memory.expTaiPath);
    ui->EdtCustPath->setText(m_memory.expCustPath);
    ui->cbxDelCrlfTel->setChecked(m_memory.exportDelCrlfTel);
    ui->cbxDelCrlfTai->setChecked(m_memory.exportDelCrlfTai);
    ui->cbxDelCrlfCust->setChecked(m_memory.exportDelCrlfCust);
    // The customer list is that of the program's own database; with an external customer
    // database in force it is not offered. Support records only when they are in use.
    if (gSettings().custDbLink)
        ui->PageControl1->removeTab(ui->PageControl1->indexOf(ui->tabCust));
    if (!gSettings().useAccept)
        ui->PageControl1->removeTab(ui->PageControl1->indexOf(ui->tabTaiou));
    // The progress bar and cancel button appear only through setRunning(true).
    ui->ProgressBar1->hide();
    ui->btnCancel->hide();

    connect(ui->btnOk, &QPushButton::clicked, this, &TfrmExport::btnOkClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &TfrmExport::close);
    connect(ui->btnCancel, &QPushButton::clicked, this, &TfrmExport::requestCancel);
    connect(ui->BtnPath, &QPushButton::clicked, this, [this] { browse(Page::Tels); });
    connect(ui->BtnTaiPath, &QPushButton::clicked, this, [this] { browse(Page::Taiou); });
    connect(ui->BtnCustPath, &QPushButton::clicked, this, [this] { browse(Page::Cust); });
    // The bar is filled by polling Progress rather than by signals from the worker.
    m_progressTimer.setInterval(100);
    connect(&m_progressTimer, &QTimer::timeout, this, &TfrmExport::showProgress);
}

void TfrmExport::FormDestroy()
{
    m_memory.exportDelCrlfTel = ui->cbxDelCrlfTel->isChecked();
    m_memory.exportDelCrlfTai = ui->cbxDelCrlfTai->isChecked();
    m_memory.exportDelCrlfCust = ui->cbxDelCrlfCust->isChecked();
}

void TfrmExport::setDates(const QDate& day)
{
    for (QDateEdit* picker : {ui->dtFromTel, ui->dtToTel, ui->dtFromTai, ui->dtToTai})
        picker->setDate(day);
}

void TfrmExport::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A reopened window starts on the first remaining page, unless a run is still going.
    if (!running()) {
        ui->ProgressBar1->hide();
        ui->PageControl1->setCurrentIndex(0);
    }
}

void TfrmExport::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter move the focus to the next control instead of pressing the default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

// While an export runs, the user's close (close box, Esc) stops the run instead; the window
// stays until the run has ended and tidied up. A close from the program (its end) stops the
// run too and lets the window go; the destructor waits for the run.
void TfrmExport::closeEvent(QCloseEvent* event)
{
    if (running()) {
        requestCancel();
        // Only a close from the user is refused; a close from the program falls through and is
        // accepted while the cancel is pending.
        if (event->spontaneous()) {
            event->ignore();
            return;
        }
    }
    QDialog::closeEvent(event);
}

void TfrmExport::reject()
{
    // Esc while running only asks the worker to stop; the dialog stays open.
    if (running()) {
        requestCancel();
        return;
    }
    QDialog::reject();
}

QLineEdit* TfrmExport::pathBox(Page page) const
{
    switch (page) {
    case Page::Tels:
        return ui->EdtPath;
    case Page::Taiou:
        return ui->EdtTaiPath;
    case Page::Cust:
        return ui->EdtCustPath;
    }
    // Reached only for a value outside the enum, so every path returns a box.
    return ui->EdtPath;
}

TfrmExport::Page TfrmExport::currentPage() const
{
    QWidget* page = ui->PageControl1->currentWidget();
    if (page == ui->tabCust)
        return Page::Cust;
    if (page == ui->tabTels)
        return Page::Tels;
    // Any page that is neither the customer tab nor the call tab counts as the support records
    // tab.
    return Page::Taiou;
}

void TfrmExport::browse(Page page)
{
    LogDetail("TfrmExport.browse");
    // One dialog is created and reused by all three pages, so the folder and filter from the last
    // use stay unless the page's path overrides them.
    if (!m_saveDialog) {
        m_saveDialog = new QFileDialog(this, QStringLiteral("名前を付けて保存"));
        m_saveDialog->setObjectName("SaveDialog1");
        m_saveDialog->setAcceptMode(QFileDialog::AcceptSave);
        m_saveDialog->setFileMode(QFileDialog::AnyFile);
        // The customer page asks itself before it replaces a file; the other pages replace.
        m_saveDialog->setOptions(QFileDialog::DontUseNativeDialog |
                                 QFileDialog::DontConfirmOverwrite);
        m_saveDialog->setNameFilters(kFilters);
        m_saveDialog->setDefaultSuffix("txt");
        connect(m_saveDialog, &QFileDialog::filterSelected, this,
                &TfrmExport::SaveDialog1TypeChange);
    }
    QLineEdit* box = pathBox(page);
    const QString start = box->text();
    // An empty box leaves the dialog as it was last used; a folder is set only if it exists, but
    // the file name is selected either way.
    if (!start.isEmpty()) {
        const QFileInfo info(start);
        if (info.dir().exists())
            m_saveDialog->setDirectory(info.absolutePath());
        m_saveDialog->selectFile(info.fileName());
        // XLS also selects the xlsx filter; any other extension leaves the current filter.
        const QString ext = info.suffix().toUpper();
        if (ext == QLatin1String("TXT"))
            m_saveDialog->selectNameFilter(kFilters.at(0));
        else if (ext == QLatin1String("CSV"))
            m_saveDialog->selectNameFilter(kFilters.at(1));
        else if (ext == QLatin1String("XLS") || ext == QLatin1String("XLSX"))
            m_saveDialog->selectNameFilter(kFilters.at(2));
    }
    if (m_saveDialog->exec() != QDialog::Accepted)
        return;
    // value(0) gives an empty string when nothing was selected.
    const QString chosen = m_saveDialog->selectedFiles().value(0);
    if (chosen.isEmpty())
        return;
    box->setText(chosen);
    // The chosen path is remembered for its page at once, whether or not an export follows.
    switch (page) {
    case Page::Tels:
        m_memory.expPath = chosen;
        break;
    case Page::Taiou:
        m_memory.expTaiPath = chosen;
        break;
    case Page::Cust:
        m_memory.expCustPath = chosen;
        break;
    }
}

// Switching the file type in the dialog gives the file name the type's extension. The name
// keeps the folder it was typed with: a bare name would land in the dialog's own folder.
void TfrmExport::SaveDialog1TypeChange(const QString& filter)
{
    const int index = kFilters.indexOf(filter);
    if (index < 0)
        return;
    const QFileInfo current(m_saveDialog->selectedFiles().value(0));
    if (current.fileName().isEmpty())
        return;
    const QString name = current.fileName();
    const int dot = name.lastIndexOf('.');
    // dot > 0 keeps a name that only starts with a dot whole. For example, with the xlsx filter
    // "C:/out/log.csv" becomes "C:/out/log.xlsx", "log" becomes "log.xlsx" and ".csv" becomes
    // ".csv.xlsx".
    const QString base = dot > 0 ? name.left(dot) : name;
    m_saveDialog->selectFile(current.dir().filePath(base + kFilterExtensions.at(index)));
}

bool TfrmExport::checkPath(Page page, const QString& path)
{
    // On a failed check the user sees the check's own text, and the focus goes back to this page's
    // box.
    const LogExport::PathCheck check = LogExport::checkPath(path);
    if (check == LogExport::PathCheck::Ok)
        return true;
    MsgBox::show(MsgBox::Kind::Warning, LogExport::pathCheckText(check));
    pathBox(page)->setFocus();
    return false;
}

void TfrmExport::setRunning(bool on)
{
    ui->btnOk->setEnabled(!on);
    ui->btnClose->setEnabled(!on);
    // Disabling the pages keeps the page and its inputs fixed during the run.
    ui->PageControl1->setEnabled(!on);
    ui->btnCancel->setVisible(on);
    ui->btnCancel->setEnabled(on);
    ui->ProgressBar1->setVisible(on);
    if (on) {
        // Range 0..0 shows a busy bar until showProgress learns the maximum.
        ui->ProgressBar1->setRange(0, 0);
        ui->ProgressBar1->setValue(0);
    }
}

void TfrmExport::btnOkClick()
{
    // A second click during a run is ignored and emits nothing.
    if (running())
        return;
    LogDetail("TfrmExport.btnOkClick");
    const Page page = currentPage();
    const QString path = pathBox(page)->text();
    // Refusals come before the buttons are disabled, so the focus can go to the path box.
    auto refuse = [this] { Q_EMIT exportFinished(false); };
    if (!checkPath(page, path))
        return refuse();

    // An existing file is replaced only when the user agrees, and only once the new one is
    // complete.
    const QFileInfo target(LogExport::writtenPath(path));
    if (target.exists()) {
        if (MsgBox::show(MsgBox::Kind::Confirmation,
                         QStringLiteral("同名のファイルが存在します。削除してよろしいですか？"),
                         MsgBox::Ok | MsgBox::Cancel) != MsgBox::Ok)
            return refuse();
        // The old file goes only when the new one is complete; what must hold now is
        // that it can be replaced at all.
        if (target.isDir() || !QFileInfo(target.absolutePath()).isWritable()) {
            MsgBox::show(MsgBox::Kind::Error,
                         QStringLiteral("同名のファイルを削除できませんでした。"
                                        "パソコンを再起動してみてください。"));
            return refuse();
        }
    }

    // Reset first so fields set for another page, such as the dates, do not carry over to a
    // customer export.
    m_request = LogExport::Request();
    switch (page) {
    case Page::Tels:
        m_request.kind = LogExport::Kind::Calls;
        m_request.from = ui->dtFromTel->date();
        m_request.to = ui->dtToTel->date();
        m_request.dropLineBreaks = ui->cbxDelCrlfTel->isChecked();
        break;
    case Page::Taiou:
        m_request.kind = LogExport::Kind::Accepts;
        m_request.from = ui->dtFromTai->date();
        m_request.to = ui->dtToTai->date();
        m_request.dropLineBreaks = ui->cbxDelCrlfTai->isChecked();
        break;
    case Page::Cust:
        m_request.kind = LogExport::Kind::Customers;
        m_request.dropLineBreaks = ui->cbxDelCrlfCust->isChecked();
        break;
    }
    m_request.path = path;
    m_request.createdAt = Clock::now();
    m_request.databasePath = m_databasePath;

    setRunning(true);
    // Each run gets a fresh Progress. The previous one can be dropped because no thread is running
    // here.
    m_progress = std::make_unique<LogExport::Progress>();
    m_error.clear();
    // m_outcome is read only when m_error stays empty.
    m_outcome = LogExport::Outcome::Done;
    // The worker gets its own copy of the request and the raw Progress pointer. The pointer stays
    // valid because m_progress is replaced only after the thread has been deleted.
    const LogExport::Request request = m_request;
    LogExport::Progress* progress = m_progress.get();
    m_thread = QThread::create([this, request, progress] {
        try {
            // The worker writes m_outcome or m_error; the GUI reads them only in runFinished,
            // after the thread has ended.
            m_outcome = LogExport::run(request, *progress);
        } catch (const std::exception& e) {
            m_error = exceptionText(e);
        }
    });
    m_thread->setObjectName("ExportRun");
    // finished is emitted from the worker thread, and the receiver lives on the GUI thread, so
    // runFinished runs queued on the GUI thread.
    connect(m_thread, &QThread::finished, this, &TfrmExport::runFinished);
    m_progressTimer.start();
    m_thread->start();
}

void TfrmExport::showProgress()
{
    if (!m_progress)
        return;
    // A negative maximum means the total is not known yet.
    const int maximum = m_progress->maximum.load();
    if (maximum < 0)
        return; // still counting: the bar stays busy
    // Both ends are clamped to at least 1. For example, a maximum of 0 gives the range 0..1, and
    // 2500 done of 2000 shows 2000.
    ui->ProgressBar1->setRange(0, qMax(1, maximum));
    ui->ProgressBar1->setValue(qMin(m_progress->done.load(), qMax(1, maximum)));
}

void TfrmExport::requestCancel()
{
    // Does nothing when no run exists. The worker watches the flag, and the disabled button shows
    // the cancel was taken.
    if (!m_progress || !running())
        return;
    LogDetail("TfrmExport.cancel");
    m_progress->cancel.store(true);
    ui->btnCancel->setEnabled(false);
}

void TfrmExport::runFinished()
{
    m_progressTimer.stop();
    // One last read so the bar shows the final count before it is hidden.
    showProgress();
    // finished comes from the thread just before it ends, so wait makes sure it is gone before
    // delete.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    // Comes after m_thread is cleared, so running() is already false.
    setRunning(false);

    // An error takes precedence over any outcome.
    if (!m_error.isEmpty()) {
        LogError("TfrmExport.btnOkClick error " + m_error);
        MsgBox::show(MsgBox::Kind::Error,
                     QStringLiteral("ファイルを出力できませんでした。\r\n") + m_error);
        Q_EMIT exportFinished(false);
        return;
    }
    switch (m_outcome) {
    case LogExport::Outcome::Done:
        // m_writtenFile changes only on a successful run.
        m_writtenFile = LogExport::writtenPath(m_request.path);
        MsgBox::show(MsgBox::Kind::Information,
                     QStringLiteral("ファイル出力完了しました。\r\n") + m_writtenFile);
        Q_EMIT exportFinished(true);
        return;
    case LogExport::Outcome::Cancelled:
        MsgBox::show(MsgBox::Kind::Information, QStringLiteral("出力を中止しました。"));
        break;
    case LogExport::Outcome::TooManyRows: {
        // Tells the user the sheet row limit for this path and the extension to change from .%2 to
        // .csv.
        const int limit = LogExport::sheetRowLimit(m_request.path);
        const QString ext = QFileInfo(m_request.path).suffix();
        MsgBox::show(MsgBox::Kind::Warning,
                     QStringLiteral("最大行数(%1行)に収まりません。ＣＳＶファイルとして出力してく"
                                    "ださい。\r\n(出力先ファイルの拡張子を.%2から.csvに変更して"
                                    "ください。)")
                         .arg(limit)
                         .arg(ext));
        break;
    }
    }
    // A cancel and too many rows both end here with false.
    Q_EMIT exportFinished(false);
}
