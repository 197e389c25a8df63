/*
 * Shows the cars of one game folder in a table and runs repair, update and removal on them through
 * the functions in actions_. refresh() rebuilds the rows, the status and the button states from
 * the folder; it runs at construction, after work and after a change of game. Work goes through
 * run(), which sets working_ and hands this window to the work as the place to report to. Those
 * reports process events in the middle of the work, so working_ is what keeps a second command
 * from starting and the window from closing.
 */
#include "installed_cars.h"

#include "elided_text.h"
#include "game/game_folder_setting.h"
#include "game/game_locating.h"
#include "game/game_paths.h"
#include "install_error.h"
#include "installed_cars_layout.h"
#include "platform/file_system.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTreeWidget>

namespace fs = std::filesystem;
namespace table = kvx::layout::installed_cars;

namespace {

// The layout table has its own units; they become pixels at the window's logical DPI.
QRect placeOf(const QWidget& window, const char* name) {
    const kvx::layout::Pixels pixels = kvx::layout::toPixels(
        table::control(name).rect, window.logicalDpiX(), window.logicalDpiY());
    return QRect(pixels.left, pixels.top, pixels.width, pixels.height);
}

QString textOf(const char* name) {
    return QString::fromUtf8(table::control(name).text);
}

QString fromCore(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Uses Qt's file-name decoding, since the result serves as a path: the file dialog starts from it.
QString nameFromCore(const std::string& name) {
    return QFile::decodeName(QByteArray::fromStdString(name));
}

QPushButton* makeButton(QWidget* parent, const char* name) {
    auto* button = new QPushButton(textOf(name), parent);
    // The constructor finds the controls by this name when it sets the tab order, so it has to
    // match the layout table.
    button->setObjectName(QLatin1String(name));
    // Not auto-default: the default button stays the one the window chose (keyPressEvent).
    button->setAutoDefault(false);
    button->setGeometry(placeOf(*parent, name));
    return button;
}

QLabel* makeLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(textOf(name), parent);
    label->setObjectName(QLatin1String(name));
    // Without this Qt guesses the format from the content, and a name that looks like markup would
    // be shown formatted.
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(placeOf(*parent, name));
    return label;
}

} // namespace

// The controls are made first, then the tab order and the signals, and refresh() comes last
// because it writes to the labels, the list and the buttons.
InstalledCars::InstalledCars(fs::path gameFolder, std::optional<fs::path> packageFolder,
                             kvx::CarActions actions, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      gameFolder_(std::move(gameFolder)), packageFolder_(std::move(packageFolder)),
      actions_(std::move(actions)) {
    setObjectName(QLatin1String(table::window.name.data(), qsizetype(table::window.name.size())));
    setWindowTitle(QString::fromUtf8(table::window.text));
    setFixedSize(placeOf(*this, "InstalledCars").size());
    // Sized for the 8-point message font, as the main window is.
    QFont small = font();
    small.setPointSize(8);
    setFont(small);

    gameLabel_ = makeLabel(this, "GameLabel");
    gameFolderLabel_ = makeLabel(this, "GameFolder");
    changeGame_ = makeButton(this, "ChangeGame");
    carList_ = new QTreeWidget(this);
    carList_->setObjectName(QStringLiteral("CarList"));
    carList_->setGeometry(placeOf(*this, "CarList"));
    carList_->setRootIsDecorated(false);
    carList_->setSelectionMode(QAbstractItemView::SingleSelection);
    QStringList titles;
    for (const table::Column& column : table::columns)
        titles.append(QString::fromUtf8(column.title));
    // This also creates the columns, so it comes before their widths are set.
    carList_->setHeaderLabels(titles);
    // The columns always fit the list's width: the last one takes what the others leave, beside
    // the scroll bar too, and a long name gives way in its middle (its tip holds it whole).
    carList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    carList_->header()->setStretchLastSection(true);
    carList_->setTextElideMode(Qt::ElideMiddle);
    // Stops one short of the end: with four columns it sets 0, 1 and 2, and the last one
    // stretches.
    for (int i = 0; i + 1 < int(table::columns.size()); ++i)
        carList_->setColumnWidth(
            i, kvx::layout::toPixels(table::columns[std::size_t(i)].width, logicalDpiX()));
    status_ = makeLabel(this, "Status");
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("Progress"));
    progress_->setGeometry(placeOf(*this, "Progress"));
    progress_->setTextVisible(false);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    repair_ = makeButton(this, "Repair");
    update_ = makeButton(this, "Update");
    remove_ = makeButton(this, "Remove");
    close_ = makeButton(this, "Close");

    std::vector<QWidget*> order;
    for (const std::string_view name : table::tabOrder)
        order.push_back(
            findChild<QWidget*>(QString::fromUtf8(name.data(), qsizetype(name.size()))));
    // Links neighbours from front to back: for A, B, C first A to B, then B to C.
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    connect(repair_, &QPushButton::clicked, this, &InstalledCars::repair);
    connect(update_, &QPushButton::clicked, this, &InstalledCars::update);
    connect(remove_, &QPushButton::clicked, this, &InstalledCars::remove);
    connect(close_, &QPushButton::clicked, this, &QWidget::close);
    connect(changeGame_, &QPushButton::clicked, this, &InstalledCars::changeGame);
    // Remove depends on the selection, so each change of it sets the buttons again.
    connect(carList_, &QTreeWidget::itemSelectionChanged, this, &InstalledCars::enableButtons);
    refresh();
    carList_->setFocus();
}

// Reads the folder afresh and keeps the selection by car name, since the row items themselves are
// replaced.
void InstalledCars::refresh() {
    showCut(*gameFolderLabel_,
            elidedText(gameFolderLabel_->fontMetrics(), kvx::plain(kvx::utf8Of(gameFolder_)),
                       gameFolderLabel_->contentsRect().width()),
            nameFromCore(kvx::utf8Of(gameFolder_)));
    // Taken before clear(), which deletes the items and the selection with them.
    const std::string selected = selectedCar();
    carList_->clear();
    std::string status;
    try {
        list_ = kvx::readCarList(gameFolder_);
        updateChoice_ = kvx::updateChoice(gameFolder_, packageFolder_);
        // Holds a car only when there is no reason against the update and a car is named; an empty
        // reason with an empty car still gives nothing.
        updatable_ = updateChoice_.whyNot.empty() && !updateChoice_.car.empty()
                         ? std::optional(updateChoice_.car)
                         : std::nullopt;
        status = kvx::listStatus(list_, updatable_);
    } catch (const kvx::InstallError& error) {
        // A failure in either read empties the list as well, so no rows stay beside an error. The
        // reason goes into the status and into the tip of Update.
        list_ = {};
        updateChoice_ = {{}, error.description()};
        updatable_.reset();
        status = error.description();
    }
    showStatus(fromCore(status));
    for (const kvx::CarRow& row : list_.rows) {
        QStringList texts;
        for (const std::string& text : kvx::rowTexts(row))
            texts.append(fromCore(text));
        // The item adds itself to the list, which owns it until the next clear().
        auto* item = new QTreeWidgetItem(carList_, texts);
        // The name is kept byte for byte beside the shown text, so that selectedCar() gives the
        // core back exactly what it gave.
        item->setData(0, Qt::UserRole, QByteArray::fromStdString(row.name));
        item->setToolTip(0, texts[0]);
        if (row.name == selected)
            carList_->setCurrentItem(item);
    }
    // Update names the package's car, and says on hover why it cannot update it.
    const kvx::Message updateText = kvx::updateButtonText(updateChoice_);
    // The style tells how much of the button is left for text inside its frame; four pixels less
    // are used, so 100 leave 96.
    QStyleOptionButton button;
    button.initFrom(update_);
    const int room =
        style()->subElementRect(QStyle::SE_PushButtonContents, &button, update_).width() - 4;
    update_->setText(elidedText(update_->fontMetrics(), updateText, room));
    update_->setToolTip(fromCore(updateChoice_.whyNot));
    // Comes last, as it reads updatable_, list_ and the selection set above.
    enableButtons();
}

void InstalledCars::showStatus(const QString& text) {
    showCut(*status_, elidedAtEnd(status_->fontMetrics(), text, status_->contentsRect().width()),
            text);
}

void InstalledCars::showCut(QLabel& label, const QString& shown, const QString& whole) {
    label.setText(shown);
    // The whole text on hover, where the label had to cut it.
    label.setToolTip(shown == whole ? QString() : whole);
}

// Empty when no row is selected; remove() and enableButtons() take that as no car.
std::string InstalledCars::selectedCar() const {
    const QList<QTreeWidgetItem*> items = carList_->selectedItems();
    if (items.isEmpty())
        return {};
    return items.front()->data(0, Qt::UserRole).toByteArray().toStdString();
}

void InstalledCars::enableButtons() {
    const bool idle = !working_;
    // An action may be an empty function; its button then stays disabled, because calling it would
    // throw.
    repair_->setEnabled(idle && bool(actions_.repair));
    update_->setEnabled(idle && bool(actions_.update) && updatable_.has_value());
    remove_->setEnabled(idle && bool(actions_.remove) && !selectedCar().empty());
    changeGame_->setEnabled(idle);
    close_->setEnabled(idle);
    carList_->setEnabled(idle);
    // Repair is preferred only when something is missing and it can be pressed. During work it is
    // disabled, so Close becomes the default, though disabled too.
    QPushButton* const preferred =
        list_.somethingMissing && repair_->isEnabled() ? repair_ : close_;
    for (QPushButton* button : {repair_, update_, remove_, close_, changeGame_})
        button->setDefault(button == preferred);
}

void InstalledCars::onGameChosen(std::function<void(const fs::path&)> told) {
    gameChosen_ = std::move(told);
}

QWidget* InstalledCars::focusInside() const {
    QWidget* const focus = QApplication::focusWidget();
    return focus && isAncestorOf(focus) ? focus : nullptr;
}

// The remembered widget may be disabled by now: after a removal no car is selected, Remove is off,
// and the list takes the focus instead.
void InstalledCars::backFrom(QWidget* focus) {
    if (!isVisible())
        return;
    activateWindow();
    if (focus && focus->isEnabled() && focus->isVisible())
        focus->setFocus(Qt::OtherFocusReason);
    else
        carList_->setFocus(Qt::OtherFocusReason);
}

void InstalledCars::run(const QString& what, const std::function<std::string()>& work,
                        const QString& done) {
    // Asked before enableButtons() disables the pressed button and the focus leaves it.
    QWidget* const focus = focusInside();
    working_ = true;
    enableButtons();
    showStatus(what);
    progress_->setValue(0);
    bool succeeded = false;
    const std::string said = kvx::outcomeOf([&] {
        std::string report = work();
        // Reached only if work() returned without throwing; otherwise done is not shown.
        succeeded = true;
        return report;
    });
    // Cleared before refresh(), whose enableButtons() would otherwise leave everything disabled.
    working_ = false;
    progress_->setValue(0);
    refresh();
    // After refresh(), which writes a status of its own over any earlier one.
    if (succeeded && !done.isEmpty())
        showStatus(done);
    // The buttons were disabled meanwhile, and the focus went from the one that was pressed.
    backFrom(focus);
    if (!said.empty())
        showMessage(said);
}

void InstalledCars::repair() {
    run(fromCore(std::string(kvx::repairingStatus)), [this] {
        return actions_.repair(gameFolder_, kvx::repairPackage(packageFolder_, updatable_), *this);
    });
}

void InstalledCars::update() {
    // Both optionals are dereferenced below, so the check stands here whatever state the button is
    // in.
    if (!updatable_ || !packageFolder_)
        return;
    run(fromCore(kvx::updatingStatus(*updatable_)),
        [this] { return actions_.update(gameFolder_, *packageFolder_, *this); });
}

void InstalledCars::remove() {
    const std::string car = selectedCar();
    if (car.empty())
        return;
    // The question names the player's own files in the folder, which the removal keeps aside.
    const kvx::RemoveAsk ask = kvx::removeAsk(gameFolder_, car);
    // Ends here without a question and without touching the game.
    if (!ask.unreadable.empty()) {
        showMessage(ask.unreadable);
        return;
    }
    QWidget* const focus = focusInside();
    const bool yes = confirm(fromCore(ask.question));
    backFrom(focus);
    if (!yes)
        return;
    // The lambda holds its own copy of the name, and the closing status is built before the work
    // starts.
    run(
        fromCore(kvx::removingStatus(car)),
        [this, car] { return actions_.remove(gameFolder_, car, *this); },
        fromCore(kvx::removedStatus(kvx::shownName(car))));
}

void InstalledCars::changeGame() {
    QWidget* const focus = focusInside();
    const QString chosen = askForGameExecutable();
    backFrom(focus);
    if (chosen.isEmpty())
        return;
    const kvx::GameChoice choice = kvx::rememberChosenGame(chosen.toStdString());
    // An empty folder means the choice was refused: the reason is shown and the window stays on
    // its present game.
    if (choice.folder.empty()) {
        showMessage(choice.whyNot);
        return;
    }
    gameFolder_ = choice.folder;
    refresh();
    // A status from refresh(), such as a read error, matters more and is left standing.
    if (status_->text().isEmpty())
        showStatus(fromCore(std::string(kvx::gameChangedStatus)));
    if (gameChosen_)
        gameChosen_(gameFolder_);
}

void InstalledCars::closeEvent(QCloseEvent* event) {
    // Work under way is one change of the game: it ends before the window does.
    if (working_)
        event->ignore();
    else
        event->accept();
}

void InstalledCars::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A button with the focus presses itself, as in a dialog.
        if (auto* focused = qobject_cast<QPushButton*>(focusInside());
            focused && focused->isEnabled()) {
            // Comes before the default button: with the focus on Remove, Enter presses Remove even
            // while Close is the default.
            focused->click();
            return;
        }
        for (QPushButton* button : {repair_, update_, remove_, close_, changeGame_})
            if (button->isDefault() && button->isEnabled()) {
                button->click();
                return;
            }
        break;
    case Qt::Key_Escape:
        // Passes through closeEvent(), so Esc is ignored during work.
        close();
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

bool InstalledCars::confirm(const QString& question) {
    // No is preselected, and any answer but Yes counts as no.
    return QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

QString InstalledCars::askForGameExecutable() {
    return QFileDialog::getOpenFileName(this, QString::fromUtf8(kvx::locateDialogTitle),
                                        nameFromCore(kvx::utf8Of(gameFolder_)),
                                        QStringLiteral("KVX4400.exe (KVX4400.exe kvx4400.exe)"));
}

void InstalledCars::setStatus(const kvx::Message& text) {
    showCut(*status_, elidedText(status_->fontMetrics(), text, status_->contentsRect().width()),
            fromCore(text.text()));
    // The work holds up the event loop, so the label is repainted here. Clicks and close requests
    // arrive here too, and working_ holds them off.
    QApplication::processEvents();
}

void InstalledCars::showMessage(const std::string& text) {
    QWidget* const focus = focusInside();
    QMessageBox box(QMessageBox::NoIcon, windowTitle(), fromCore(text), QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    // Waits for the answer, so work that calls this stands still until then.
    box.exec();
    backFrom(focus);
}

void InstalledCars::showCopyProgress(std::size_t number, std::size_t count,
                                     const std::string& fileName, unsigned percent) {
    setStatus(kvx::copyProgress(number, count, fileName, percent));
    // Clamped because the bar ignores values outside its range: 130 is shown as 100.
    progress_->setValue(int(std::min(percent, 100u)));
    // setStatus() processed events before the bar moved, so its new value needs another turn.
    QApplication::processEvents();
}
