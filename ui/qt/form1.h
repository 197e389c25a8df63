#pragma once

#include "exit_status.h"
#include "user_interface.h"
#include "window_commands.h"

#include <QStringList>
#include <QWidget>

#include <filesystem>

class QCloseEvent;
class QFrame;
class QLabel;
class QPushButton;
class FileList;

// The installer's one window. It owns the run's InstallState, carries out the core's
// UserInterface operations and ends the program by closing.
class Form1 : public QWidget, public kvx::UserInterface {
    Q_OBJECT

public:
    static const QString caption;

    explicit Form1(std::filesystem::path packageFolder, QWidget* parent = nullptr);
    ~Form1() override;

    // The Load step, run before the window is first shown. False when the window must never be
    // shown: the package holds no car, or its folder cannot be read (the message has been shown).
    bool load();

    kvx::ExitStatus exitStatus() const { return run_.exitStatus; }
    const kvx::InstallState& state() const { return run_.state; }

    void setCarLabel(const kvx::Message& text) override;
    void setStatus(const kvx::Message& text) override;
    void addListItem(const std::string& fileName) override;
    void selectListItem(std::size_t index) override;
    void beep() override;
    void showMessage(const std::string& text) override;
    kvx::FileChoice askForFile(const std::string& title) override;
    kvx::FileChoice askForZip(const std::string& zipName) override;
    void showCopyProgress(std::size_t number, std::size_t count, const std::string& fileName,
                          unsigned percent) override;

    // The message box of this program; also used by main before any window exists.
    static void showPlainMessage(QWidget* parent, const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString dialogFolder() const;
    void listPendingNames();
    void install();
    void info();
    void cancel();
    void openInstalledCars();

    kvx::WindowRun run_;
    QFrame* picture1_;
    QLabel* label1_;
    QLabel* label2_;
    QLabel* label3_;
    FileList* filelist_;
    // The package's names as the core gives them, one by one, listed in one go once it has given
    // them all (it then selects the car's file) or the Load step ends.
    QStringList pendingNames_;
    QPushButton* command1_;
    QPushButton* command2_;
    QPushButton* command3_;
    // CD1, the file dialog, is made afresh for each question; this is what it is given.
    QString cd1Filter_;
    QString lastDialogFolder_;
};
