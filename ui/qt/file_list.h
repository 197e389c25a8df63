#pragma once

#include <QComboBox>

// The package's files as a drop-down list. Its open list is as wide as the longest name, up to the
// screen, so that two long names never look alike; closed, a name too long for it is cut in its
// middle with "…", and the whole name is its tooltip, as with the labels.
class FileList : public QComboBox {
    Q_OBJECT

public:
    explicit FileList(QWidget* parent = nullptr);

    // Adds the names at the end, in one go: a package of thousands of files is listed in one
    // change of the list's model.
    void addNames(const QStringList& names);
    // What the closed list shows of the chosen name.
    QString closedText() const;

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect fieldRect() const;
    void fitListWidth();

    // The widest name so far, in the open list's font. Only the open list needs it, so names are
    // measured as it opens, each once: measuring thousands of names would cost the window's
    // start more than listing them.
    int longestName_ = 0;
    int namesMeasured_ = 0;
};
