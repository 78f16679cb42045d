#pragma once

#include <simulation/config.h>

#include <simulation/link.h>

#include <cstdint>
#include <string>

namespace sim {

// The head of a circular two-way list. Following suc() from the head visits the
// elements first to last.
//
// The head keeps a content text of its elements' names, joined by " | ", as
// they were at the list's last insertion or removal while tracking is on. The
// text costs nothing until it is read: a change only marks it due, and
// content() writes it out at the first read after the change. A link renamed
// while the text is due keeps its former name for it, so that the text reads
// exactly as if it had been rebuilt at the change itself.
class Head : public Linkage {
public:
    Head();
    // Destroying a head does not destroy its elements; they are left in no list.
    ~Head() override;

    // The last and the first element, or none for an empty list.
    Link* pred() const override;
    Link* suc() const override;
    bool isHead() const override { return true; }

    Link* first() const { return suc(); }
    Link* last() const { return pred(); }
    bool empty() const { return sucLink_ == this; }
    // Walks the list: the cost grows with its length.
    int cardinal() const;
    // Takes every element out of the list, first element first.
    void clear();

    // While tracking is on, makes content the elements' names as they are now;
    // answers content either way.
    const std::string& refreshContent();
    // Switches the tracking on or off; takes nothing from the names as they
    // are now. Switched off, the text keeps what it read at that moment (the
    // text of the last change), whatever the list does later.
    void setContentTracking(bool track);
    bool trackContent() const { return trackContent_; }
    // The content text, written out first when a change has made it due.
    const std::string& content() const;
    // Whether the next content() writes the text out (a change since the last
    // read); a debugger that reads the fields sees a stale text while it is.
    bool contentPending() const { return contentPending_; }

    // Counts every insertion into the list since it was made, whatever made
    // it: whoever keeps facts about the order of the list (the sequencing
    // set's index) tells from it whether someone else has inserted since.
    std::uint64_t insertionCount() const { return insertions_; }

    // Whether the list takes `link` in: insertions of a link that it does not
    // take change nothing. A plain head takes every link; a list of one kind
    // of element (the sequencing set takes event notices only) says so here.
    virtual bool admits(const Link& link) const;

private:
    // After an insertion or removal: while tracking is on, the text is due.
    void listChanged();
    // After an insertion: counted, then listChanged().
    void linkInserted();
    // Writes the text from the elements' names as of the last change.
    void writeContent() const;

    bool trackContent_ = true;
    mutable bool contentPending_ = false;
    // Counts the changes that made the text due. A link that keeps its former
    // name keeps it for one of them: once the count moves on, it is void.
    std::uint64_t changeCount_ = 0;
    std::uint64_t insertions_ = 0;
    mutable std::string content_;

    friend class Link;
};

// The same queries for a head that may be absent: none, none, true and 0 for none.
Link* first(const Head* h);
Link* last(const Head* h);
bool empty(const Head* h);
int cardinal(const Head* h);

} // namespace sim
