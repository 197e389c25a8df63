#include "form1.h"

#include "elided_text.h"
#include "file_list.h"
#include "game/game_locating.h"
#include "installed_cars.h"
#include "installed_cars_layout.h"
#include "layout.h"
#include "window_commands.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QWindow>

#include <algorithm>
#include <utility>

const QString Form1::caption = QString::fromUtf8(kvx::layout::caption);

namespace {

const QString infoMessage = QString::fromUtf8(kvx::layout::infoMessage);

// The dialog shows only the game's executable, in both spellings that locating accepts.
const QString executableFilter = QStringLiteral("KVX4400.exe (KVX4400.exe kvx4400.exe)");

// The control's rectangle from the shared layout, in pixels at the window's resolution.
QRect placeOf(const QWidget& window, const char* name) {
    const kvx::layout::Pixels pixels = kvx::layout::toPixels(
        kvx::layout::control(name).rect, window.logicalDpiX(), window.logicalDpiY());
    return QRect(pixels.left, pixels.top, pixels.width, pixels.height);
}

QString textOf(const char* name) {
    return QString::fromUtf8(kvx::layout::control(name).text);
}

// Every text and name between the core and the window is UTF-8, whatever the locale says.
QString fromCore(const std::string& text) {
    return QString::fromStdString(text);
}

std::string toCore(const QString& text) {
    return text.toStdString();
}

QLabel* makeLabel(QWidget* parent, const char* name, Qt::Alignment alignment) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    // Car and file names are shown as they are: no markup, no mnemonics.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment | Qt::AlignTop);
    return label;
}

QString elidedFor(const QLabel& label, const kvx::Message& message) {
    return elidedText(label.fontMetrics(), message, label.contentsRect().width());
}

void setElidedText(QLabel& label, const kvx::Message& message) {
    label.setText(elidedFor(label, message));
    // The tip shows all of a text that is cut.
    label.setToolTip(fromCore(message.text()));
}

// The program's message box, never narrower than its caption: the window manager would cut a
// caption that is wider than the box.
class MessageBox : public QMessageBox {
public:
    MessageBox(const QString& title, const QString& text, QWidget* parent)
        : QMessageBox(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent) {
        setTextFormat(Qt::PlainText);
        // A plain box: no picture on its button either, whatever the style would give it.
        for (QAbstractButton* button : buttons()) {
            button->setIcon(QIcon());
        }
        // Title bars commonly show the caption in the desktop's font, bold, beside an icon and
        // the frame's buttons.
        QFont titleFont = QApplication::font();
        titleFont.setBold(true);
        const QFontMetrics metrics(titleFont);
        int wanted = metrics.horizontalAdvance(title) + 6 * metrics.height();
        if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
            wanted = std::min(wanted, screen->availableGeometry().width() / 2);
        }
        // The box sizes itself to its layout whenever it is shown; a strut in the layout holds
        // it open.
        if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
            grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                          grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
};

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    // Enter and Esc must never set off Install or Cancel by accident.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

} // namespace

Form1::Form1(std::filesystem::path packageFolder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
    run_.state.packageFolder = std::move(packageFolder);
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(caption);
    setFixedSize(placeOf(*this, "Form1").size());
    // The controls are sized for an 8-point font; the desktop's usual 9 or 10 points would cut
    // off their texts.
    QFont small = font();
    small.setPointSize(8);
    setFont(small);

    picture1_ = new QFrame(this);
    picture1_->setObjectName(QStringLiteral("Picture1"));
    picture1_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    picture1_->setLineWidth(2);
    picture1_->setFocusPolicy(Qt::StrongFocus);
    picture1_->setGeometry(placeOf(*this, "Picture1"));
    // Controls in the panel are placed in its inner area, inside the border.
    const QPoint inner = picture1_->contentsRect().topLeft();

    label2_ = makeLabel(picture1_, "Label2", Qt::AlignHCenter);
    label2_->setGeometry(placeOf(*this, "Label2").translated(inner));
    label3_ = makeLabel(picture1_, "Label3", Qt::AlignHCenter);
    label3_->setGeometry(placeOf(*this, "Label3").translated(inner));
    label1_ = makeLabel(picture1_, "Label1", Qt::AlignLeft);
    label1_->setText(textOf("Label1"));
    label1_->setGeometry(placeOf(*this, "Label1").translated(inner));

    filelist_ = new FileList(picture1_);
    filelist_->setObjectName(QStringLiteral("Filelist"));
    filelist_->setEditable(false);
    filelist_->setGeometry(placeOf(*this, "Filelist").translated(inner));

    command1_ = makeButton(this, "Command1", textOf("Command1"));
    command1_->setGeometry(placeOf(*this, "Command1"));
    command3_ = makeButton(this, "Command3", textOf("Command3"));
    command3_->setGeometry(placeOf(*this, "Command3"));
    command2_ = makeButton(this, "Command2", textOf("Command2"));
    command2_->setGeometry(placeOf(*this, "Command2"));

    QWidget::setTabOrder(picture1_, command1_);
    QWidget::setTabOrder(command1_, command2_);
    QWidget::setTabOrder(command2_, command3_);
    QWidget::setTabOrder(command3_, filelist_);
    picture1_->setFocus();

    // The cars already in the game, from the window's context menu.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* installedCars =
        new QAction(QString::fromUtf8(kvx::layout::installed_cars::menuEntry), this);
    installedCars->setObjectName(QStringLiteral("InstalledCarsEntry"));
    addAction(installedCars);
    connect(installedCars, &QAction::triggered, this, &Form1::openInstalledCars);
    // The Menu key opens the menu through the window system; Shift+F10, its other key, here.
    auto* menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this, [this] {
        QWidget* const at = focusWidget() ? focusWidget() : this;
        const QPoint place = at->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Keyboard, at->mapTo(this, place),
                                at->mapToGlobal(place));
        QApplication::sendEvent(this, &event);
    });

    connect(command1_, &QPushButton::clicked, this, &Form1::install);
    connect(command2_, &QPushButton::clicked, this, &Form1::cancel);
    connect(command3_, &QPushButton::clicked, this, &Form1::info);
}

Form1::~Form1() = default;

bool Form1::load() {
    cd1Filter_ = executableFilter;
    const bool ready = kvx::loadWindow(run_, *this);
    listPendingNames();
    return ready;
}

void Form1::setCarLabel(const kvx::Message& text) {
    setElidedText(*label2_, text);
}

void Form1::setStatus(const kvx::Message& text) {
    setElidedText(*label3_, text);
}

void Form1::addListItem(const std::string& fileName) {
    pendingNames_.append(fromCore(kvx::shownName(fileName)));
}

void Form1::listPendingNames() {
    filelist_->addNames(pendingNames_);
    pendingNames_.clear();
}

void Form1::selectListItem(std::size_t index) {
    listPendingNames();
    filelist_->setCurrentIndex(int(index));
}

void Form1::beep() {
    QApplication::beep();
}

void Form1::showMessage(const std::string& text) {
    // Before the first showing the window is no place to centre a message on.
    showPlainMessage(isVisible() ? this : nullptr, fromCore(kvx::shownText(text)));
}

void Form1::showPlainMessage(QWidget* parent, const QString& text) {
    MessageBox box(caption, text, parent);
    box.exec();
}

QString Form1::dialogFolder() const {
    // A second question in the same run opens where the player was for the first.
    if (!lastDialogFolder_.isEmpty()) {
        return lastDialogFolder_;
    }
    return fromCore(kvx::locateDialogFolder(run_.state).string());
}

kvx::FileChoice Form1::askForFile(const std::string& title) {
    // A fresh dialog for each question, gone once it is answered: a dialog kept for the next
    // question leaves its file name completion list on the screen, where it takes the next click.
    QFileDialog cd1(this, fromCore(title), dialogFolder());
    cd1.setObjectName(QStringLiteral("CD1"));
    cd1.setAcceptMode(QFileDialog::AcceptOpen);
    cd1.setFileMode(QFileDialog::ExistingFile);
    cd1.setNameFilter(cd1Filter_);
    const bool chosen = cd1.exec() == QDialog::Accepted && !cd1.selectedFiles().isEmpty();
    lastDialogFolder_ = cd1.directory().absolutePath();
    if (!chosen) {
        return {};
    }
    const QString path = QDir::toNativeSeparators(cd1.selectedFiles().constFirst());
    return {toCore(path), toCore(QFileInfo(path).fileName())};
}

kvx::FileChoice Form1::askForZip(const std::string& zipName) {
    // The dialog shows the zip of that name alone, as it shows the game's executable.
    const QString kept = cd1Filter_;
    cd1Filter_ = fromCore(zipName) + QStringLiteral(" (") + fromCore(zipName) + QStringLiteral(")");
    const kvx::FileChoice choice = askForFile("Please locate " + zipName);
    cd1Filter_ = kept;
    return choice;
}

void Form1::showCopyProgress(std::size_t number, std::size_t count, const std::string& fileName,
                             unsigned percent) {
    setElidedText(*label3_, kvx::copyProgress(number, count, fileName, percent));
    // Paint the progress, but leave clicks and keys queued: Install takes no input meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void Form1::closeEvent(QCloseEvent* event) {
    // Install runs to its end; the window goes only once it has returned.
    if (run_.installing) {
        event->ignore();
        return;
    }
    run_.ended = true;
    event->accept();
}

void Form1::install() {
    if (kvx::pressInstall(run_, *this)) {
        close();
        return;
    }
    // A car there already: the tip names the way to update or remove it.
    if (const std::string hint = kvx::statusHint(run_); !hint.empty()) {
        label3_->setToolTip(fromCore(hint));
    }
}

void Form1::info() {
    if (run_.takesCommands()) {
        showPlainMessage(this, infoMessage);
    }
}

void Form1::openInstalledCars() {
    if (!kvx::gameReadyForInstalledCars(run_, *this)) {
        return;
    }
    auto* window = new InstalledCars(run_.state.gameFolder, run_.state.packageFolder,
                                     kvx::coreCarActions(), this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The game chosen there is the game of the rest of the run.
    window->onGameChosen(
        [this](const std::filesystem::path& game) { kvx::useChosenGame(run_, game); });
    // Kept above this window, which takes no input meanwhile, as on Windows: the window manager
    // places it over this one, not wherever it likes.
    window->setWindowModality(Qt::WindowModal);
    window->winId();
    window->windowHandle()->setTransientParent(windowHandle());
    window->move(geometry().center() - window->rect().center());
    window->show();
}

void Form1::cancel() {
    close();
}
