#pragma once

#include "car_list.h"
#include "user_interface.h"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QCloseEvent;
class QKeyEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

// The "Installed cars" window: the game's cars with their states, and Repair, Update, Remove.
// It shows what the work its buttons start tells (ChangeUi), its progress too; while that
// runs, the window takes no command and does not close.
class InstalledCars : public QWidget, public kvx::ChangeUi {
    Q_OBJECT

public:
    // packageFolder: the package the window was opened from, if any; Update works on its car.
    InstalledCars(std::filesystem::path gameFolder,
                  std::optional<std::filesystem::path> packageFolder, kvx::CarActions actions,
                  QWidget* parent = nullptr);

    const std::filesystem::path& gameFolder() const { return gameFolder_; }
    bool working() const { return working_; }
    // Reads the game's cars again into the list.
    void refresh();
    // Told the folder of the game the player picks with Change…, once it is remembered: the
    // window it was opened from works on that game from then on.
    void onGameChosen(std::function<void(const std::filesystem::path&)> told);

    void setStatus(const kvx::Message& text) override;
    void showMessage(const std::string& text) override;
    void showCopyProgress(std::size_t number, std::size_t count, const std::string& fileName,
                          unsigned percent) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Enter presses the default button (a focused button presses itself), Esc closes.
    void keyPressEvent(QKeyEvent* event) override;
    // The player's answer to "Remove CAR?"; a test answers for the player.
    virtual bool confirm(const QString& question);
    // The KVX4400.exe the player picks for Change…; empty when cancelled.
    virtual QString askForGameExecutable();

private:
    void repair();
    void update();
    void remove();
    void changeGame();
    // Runs a button's work with what as the status meanwhile; done is the status after it, once
    // it has succeeded.
    void run(const QString& what, const std::function<std::string()>& work,
             const QString& done = {});
    // The status line: cut at its end where it is too long, and whole on hover.
    void showStatus(const QString& text);
    static void showCut(QLabel& label, const QString& shown, const QString& whole);
    // A question or a dialog of this window has been answered: the window is active again, with
    // the focus where it was before.
    void backFrom(QWidget* focus);
    QWidget* focusInside() const;
    void enableButtons();
    std::string selectedCar() const;

    std::filesystem::path gameFolder_;
    std::optional<std::filesystem::path> packageFolder_;
    std::optional<std::string> updatable_;
    kvx::UpdateChoice updateChoice_;
    kvx::CarActions actions_;
    std::function<void(const std::filesystem::path&)> gameChosen_;
    kvx::CarList list_;
    QLabel* gameLabel_;
    QLabel* gameFolderLabel_;
    QPushButton* changeGame_;
    QTreeWidget* carList_;
    QLabel* status_;
    QProgressBar* progress_;
    QPushButton* repair_;
    QPushButton* update_;
    QPushButton* remove_;
    QPushButton* close_;
    bool working_ = false;
};
