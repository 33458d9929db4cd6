#pragma once

#include "up_table.h"

#include <QImage>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

#include <array>

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTableView;
class QTableWidget;
class TTextTableModel;
class QTextEdit;
class QTimeEdit;
class QToolButton;
class TCustTabBar;
class TLoadingNote;
class TdmCmn;
class TfraAccept;
struct TCallsRead;
struct TCust;
struct TMasterCache;

// What a card takes from the window that holds it, once, when it is created.
struct TCustCardSetup
{
    QStringList userNames{QString()}; // users valid today; entry 0 is empty ("nobody")
    QStringList userIds{QString()};   // parallel to userNames
    QString loggedInUserId;           // preselected on a new card when it is in the list
    QPixmap placeholder;              // shown for a customer without a picture
    QPixmap supportMark;              // drawn instead of a call's support-record number
    bool showPortColumn = true;       // the call list shows "ポート" (two or more ports)
    // The supplementary fields as defined when the card opens (slot n at index n - 1): the
    // label and kind, empty for an undefined slot, and for a slot of kind "m" its choice
    // codes and names, each list beginning with one empty entry.
    std::array<QString, 20> optionLabels;
    std::array<QString, 20> optionKinds;
    std::array<QStringList, 20> choiceIds;
    std::array<QStringList, 20> choiceNames;
    // The holder's master lists (support types, results, users valid today), read each time a
    // support record is loaded; it outlives the card. Null: no types or results to choose.
    const TMasterCache* masters = nullptr;
};

// The customer card: everything inside one customer page of the main window. It tells the
// window that holds it what the user asked for by signals; the window decides what opens.
class TfraCust : public QWidget // objectName "fraCust"
{
    Q_OBJECT
public:
    enum class TCustMode
    {
        Browse,
        Edit
    };
    // Fills `sheet` (a page of PageMain) and loads `number` (empty: a new blank card).
    TfraCust(QWidget* sheet, TCustCardSetup setup, TdmCmn* dm, const QString& number);
    ~TfraCust() override;
    int CustNo() const;            // -1 while not stored
    QString CustKey() const;       // CUST_TEL_NON of the shown customer (the "key")
    QString OpeningNumber() const; // the number the card was opened for (the stored key once saved)
    TCustMode Mode() const;
    QString Caption() const; // the tab caption: 15 chars + "B"/"E"
    void LoadCust(const QString& number);
    void SetMode(TCustMode mode, const QString& number);
    // Refreshes of the card's own lists (related numbers, calls, support records). Each list
    // is read off the window's thread (TCustListReader) and filled when its rows come; until
    // then it shows "読み込み中…". Everything typed on the card stays as it is.
    void MakeTelsGrid();
    void MakeMainGrid();
    void MakeAcceptGrid();
    // True while one of the card's lists is still being read.
    bool ListsLoading() const;
    // Shows the support list with record `actNo` selected (its content beside it); while the
    // list is being read, as soon as it is filled.
    void ShowAcceptRecord(int actNo);

    // Support records on pages of their own, from the third page of the history on.
    // Opens the page of record `actNo` (-1: a new record tied to the call `logNo`), or
    // activates the page already showing it, whichever mode it is in. Returns its frame.
    TfraAccept* OpenAcceptTab(int actNo, const QString& logNo, bool readOnly);
    // Closes the page of record `actNo` (-1: the new record not stored yet), if open.
    void CloseActTab(int actNo);
    // The index of the page of record `actNo` on the history, -1 when none.
    int FindActPageIndex(int actNo) const;
    // True while a support record on one of the card's pages holds edits not saved yet.
    bool EditingAccept() const;
    // True while the card's own fields hold edits not saved yet.
    bool CardEdited() const;
    // Edits anywhere on the card (its fields or a support record) that closing it would drop.
    bool HasUnsavedEdits() const;
    // "&A" of the support list and of a support record: a page with a new blank record.
    void btnActAddClick();
    // The support list shows the content of its current row.
    void sgdAcceptClick();
    // The support list (date, subject, type, result, user; ACT_NO and content kept hidden).
    QTableWidget* sgdAccept = nullptr;

    // Checks the input and collects it; false (after telling the user) when it is invalid.
    bool ReadInput(TCust& cust);
    // Shows the picture of a file (JPEG or bitmap), made no larger than the picture frame
    // (keeping its proportions); the previous picture stays when the file cannot be read.
    // The picture button asks for the file and calls this.
    bool LoadPictureFile(const QString& file);
    // Whether a birth date has been chosen (a picker never touched leaves it null).
    bool BirthDateSet() const { return m_birthSet; }
    // True while the call page of the history is shown (the memo button follows it).
    bool CallPageShown() const;
    // The main window's memo button: asks for the memo editor of the selected call, as a
    // double-click on its memo does; nothing without a selected call.
    void RequestSelectedCallMemo();

    // Call once the owner has connected the signals it handles: a button whose request
    // nobody handles is disabled, and a list whose double-click nobody handles says so in
    // its hint, each with the reason.
    void disableUnhandledRequests();

    // The reasons shown for controls whose window is not there.
    static const QString kNoSearchWindow;
    static const QString kNoTelBookWindow;
    static const QString kNoMemoWindow;
    static const QString kNoAcceptSearchWindow;

Q_SIGNALS:
    void captionChanged(const QString& caption); // the window updates its tab text
    // Open (or activate) the card of a number; an empty number asks for a new blank card.
    void openCustomerRequested(const QString& number);
    // The card asks to be closed (a new card cancelled, a customer deleted). The owner must
    // close it later (queued), never inside the click that asked.
    void closeRequested();
    // "(S)": the owner runs the customer lookup, clears its number box and opens the chosen
    // customer.
    void searchRequested();
    // The phone-book editor for a number (double-click on a related number or a call's
    // number).
    void telBookRequested(const QString& telNo);
    // The memo editor of a call (double-click on a call's memo).
    void memoRequested(int logNo, const QString& memo, const QString& custTelNon);
    // Shared data changed: the owner refreshes its lists and tells the other stations.
    void dataChanged(const TUpTable& flags);
    // "&S" of the support list: the support search, narrowed to this customer.
    void historySearchRequested(int custNo, const QString& custName);
    // The call page of the history was shown or left.
    void callPageShownChanged(bool shown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Layout (fra_cust_layout.cpp)
    void buildLayout();
    QWidget* buildBasicPage();
    QWidget* buildLeftPanel();
    QWidget* buildRightPanel();
    QWidget* buildRemarksPage();
    QWidget* buildTelsPage();
    QWidget* buildOptionPage(QTableWidget*& grid, const QString& name, int firstSlot);
    QWidget* buildButtonBar();
    QWidget* buildHistory();
    void watchFields();
    void watchBirthCalendar();

    // Loading and modes (fra_cust_u.cpp)
    void clearCard();
    // The values of every field the user edits, to tell whether anything was typed since the
    // card was loaded or saved.
    QStringList editState() const;
    void showCustomer(const TCust& cust);
    void showOptions();
    void setFieldsWritable(bool writable);
    void paintFields();
    QColor fieldColour() const; // the window colour while editing, the info tip while browsing

    // Buttons (fra_cust_u.cpp)
    void btnSearchClick();
    void btnAddClick();
    void btnEditClick();
    void btnOkClick();
    void btnCancelClick();
    void btnDeleteClick();
    bool saveCustomer(TCust& cust);
    void updatePhoneBook(const TCust& cust);
    bool checkTexts(const TCust& cust);

    // Entering data (fra_cust_input.cpp)
    void enterPressed();
    void fillAddressFromZip();
    void btnZipSearchClick();
    void nameEdited();
    void readingEdited();
    void setBirthDate(const QDate& date, bool set);
    void birthDateChosen();
    void showPicture();
    QImage fittedToFrame(const QImage& image) const;
    void btnAvaterClick();
    void btnAvaterStrechClick();
    void BtnMapUrlClick();
    void BtnHpUrlClick();
    void BtnEmailClick();

    // Supplementary fields (fra_cust_options.cpp)
    void InitOptions();
    void sgdOptionClick(QTableWidget* grid);
    void hideOptEditors();
    void optionEnter(QTableWidget* grid);
    void writeOptText();
    void writeOptChoice();
    void writeOptPickers();
    void placeOptEditor(QWidget* editor, QTableWidget* grid, int row, int width = -1);
    bool collectOptions(std::array<QString, 20>& values);
    QTableWidget* optionGridOf(int slot) const;
    bool optionLabelled(QTableWidget* grid, int row) const;

    // Lists (fra_cust_lists.cpp)
    void InitTelsGrid();
    void InitLogGrid();
    void InitAcceptGrid();
    void showCalls(const TCallsRead& read);
    void selectShownAccept();
    void readMoreCalls();
    void sgdTelsDblClick(int row);
    void sgdLogClick(int row);
    void sgdLogDblClick(int row, int column);
    void btnActEditClick(bool readOnly);
    void btnActDelClick();
    // Opening a support record from a list cell: an ACT_NO as text opens it; other text says
    // the list must be reloaded.
    void openAcceptText(const QString& actNo, bool readOnly);
    void FreeActTab(int index);
    void OnFindCloseActTab(int actNo);
    void acceptSaved(bool inserted);
    void acceptDeleted(int actNo);
    void historyPageChanged();
    // Emits a request when its owner handles it; otherwise shows the reason at the list.
    bool handled(const QMetaMethod& signal, QWidget* where, const QString& reason);

    TCustCardSetup m_setup;
    TdmCmn* m_dm;
    quint64 m_listOwner; // the card's lists at the list reader
    QString m_openingNumber;
    int m_custNo = -1;
    QString m_key;
    TCustMode m_mode = TCustMode::Edit;
    QString m_caption;
    bool m_birthSet = false;
    bool m_showingBirthDate = false;
    QImage m_picture; // null: the customer has no picture (the placeholder is shown)
    std::array<QString, 20> m_options;
    QString m_autoReading;    // what the name filled into the reading field, empty when nothing
    QStringList m_savedState; // editState() when the card last matched what is stored

    QTabWidget* PageCust = nullptr;
    QWidget* pnlCustBasicLeft = nullptr;
    QWidget* pnlCustBasicRight = nullptr;
    QLineEdit* edtTel = nullptr;
    QLineEdit* edtFax = nullptr;
    QLineEdit* edtCustName = nullptr;
    QLineEdit* edtCustKana = nullptr;
    QLabel* lblCustKana = nullptr;
    QLineEdit* edtZip = nullptr;
    QPushButton* btnZipSearch = nullptr;
    QLineEdit* edtAddress = nullptr;
    QLineEdit* edtMapUrl = nullptr;
    QPushButton* BtnMapUrl = nullptr;
    QLineEdit* edtEmail = nullptr;
    QPushButton* BtnEmail = nullptr;
    QLineEdit* edtHpUrl = nullptr;
    QPushButton* BtnHpUrl = nullptr;
    QComboBox* cbxTantou = nullptr;
    QDateEdit* dtpCustBirth = nullptr;
    QCalendarWidget* calBirth = nullptr; // the picker's calendar
    QLabel* pnlAge = nullptr;
    QComboBox* cbxSex = nullptr;
    QLabel* imgCustAvater = nullptr;
    QPushButton* btnAvater = nullptr;
    QToolButton* btnAvaterStrech = nullptr;
    QPlainTextEdit* memOthers = nullptr;
    QLabel* pnlTel = nullptr;
    QTableWidget* sgdTels = nullptr;
    QTableWidget* sgdOption10 = nullptr;
    QTableWidget* sgdOption20 = nullptr;
    QToolButton* btnSearch = nullptr;
    QToolButton* btnAdd = nullptr;
    QToolButton* btnEdit = nullptr;
    QToolButton* btnDelete = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QTabWidget* PageHistory = nullptr;
    QTableView* sgdLog = nullptr;
    TTextTableModel* m_logRows = nullptr; // the calls, handed to sgdLog as it scrolls
    QSplitter* splAccept = nullptr;
    TCustTabBar* m_historyTabs = nullptr;
    QTextEdit* richContent = nullptr;
    QToolButton* btnHistorySearch = nullptr;
    QToolButton* btnActAdd = nullptr;
    QToolButton* btnActEdit = nullptr;
    QToolButton* btnActDel = nullptr;
    TLoadingNote* m_telsNote = nullptr;
    TLoadingNote* m_logNote = nullptr;
    QString m_logKey; // the customer whose calls the call list shows or is reading
    TLoadingNote* m_acceptNote = nullptr;
    bool m_readingAccepts = false;
    int m_acceptToShow = -1;  // the record ShowAcceptRecord asked for, until it is selected
    QList<QWidget*> m_fields; // every input field, for the focus and mode colours

    // The value editors of the supplementary pages: one of them is placed over the value
    // cell of the row being edited (m_optGrid, m_optRow).
    std::array<QString, 20> lbxCustOptType; // the kind of slot n at index n - 1
    QLineEdit* edtOptValue = nullptr;
    QComboBox* cbxOptNames = nullptr;
    QStringList cbxOptIds; // the codes parallel to cbxOptNames
    QWidget* pnlOptDt = nullptr;
    QCheckBox* chkOptDate = nullptr;
    QDateEdit* dtpOptDate = nullptr;
    QCheckBox* chkOptTime = nullptr;
    QTimeEdit* dtpOptTime = nullptr;
    QTableWidget* m_optGrid = nullptr;
    int m_optRow = -1;
    bool m_loadingOptEditor = false;
};
