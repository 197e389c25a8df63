#pragma once

// What a window suite's modal answering keeps, whatever the toolkit: the message boxes and file
// dialogs that appeared, the answers the dialogs get in turn, and the player's moves while a box
// is up and once the window is shown. Each suite watches its own toolkit for boxes and dialogs and
// answers them (an event filter, a timer); this is what the two have alike.

#include <functional>

namespace kvx::test::window {

// Kinds names the toolkit's types: Text and TextList, Path (a dialog's answer), Form (what the
// window's move gets), Message and Dialog (what is kept of each), and List, what they are kept in.
template <class Kinds> struct ModalAnswers {
    using Text = typename Kinds::Text;
    using Path = typename Kinds::Path;
    using Message = typename Kinds::Message;
    using Dialog = typename Kinds::Dialog;
    template <class T> using List = typename Kinds::template List<T>;

    List<Message> messages;
    List<Dialog> dialogs;
    // Answers for the file dialogs in turn; an empty one, or none left, cancels.
    List<Path> choices;
    // Runs while a message box is up, before it is answered.
    std::function<void(const Text& text)> whileMessageShown;
    // Runs once the window is up, as the player's move.
    std::function<void(typename Kinds::Form form)> whenFormShown;
    int formShows = 0;

    // The answer for a dialog that has just appeared; an empty one cancels it.
    Path nextChoice() {
        if (choices.empty()) {
            return {};
        }
        Path choice = choices.front();
        choices.erase(choices.begin());
        return choice;
    }

    typename Kinds::TextList messageTexts() const {
        typename Kinds::TextList texts;
        for (const Message& message : messages) {
            texts.push_back(message.text);
        }
        return texts;
    }
};

} // namespace kvx::test::window
