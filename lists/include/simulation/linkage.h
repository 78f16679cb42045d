#pragma once

#include <simulation/config.h>

#include <simulation/display_name.h>

#include <string>
#include <utility>

namespace sim {

class Head;
class Link;

// The common base of list heads and list elements. Every list object carries a
// display name, first set from its own address, which lets the state of any list
// be read while a model runs. Nothing in the library prints these names.
//
// Traversal through a const object is read-only: pred() and suc() of a const
// list object answer const objects, so nothing reached from a const head or
// link can be taken out of its list or moved.
class Linkage {
public:
    // Not copied: a copy would claim the original's place in its ring.
    Linkage(const Linkage&) = delete;
    // Not assigned, for the same reason as it is not copied.
    Linkage& operator=(const Linkage&) = delete;
    // Virtual, so that a list object may be destroyed through its base.
    virtual ~Linkage() = default;

    // The display name, written out.
    std::string getName() const { return name_.text(); }
    // Gives the object a plain name in place of its present one.
    void setName(std::string name) { setDisplayName(DisplayName(std::move(name))); }
    // The name as a value that copies no text: a copy taken now reads the
    // same characters after the object is renamed.
    const DisplayName& displayName() const { return name_; }

    // The neighbour before this object in the ring, or none. pred() and
    // suc() are the neighbours: a head answers its last and first element, a
    // link its neighbouring elements; none stands for "no such element".
    virtual const Linkage* pred() const = 0;
    // The neighbour after this object in the ring, or none.
    virtual const Linkage* suc() const = 0;
    // The neighbour before, or none; non-const through a non-const object.
    Linkage* pred() { return const_cast<Linkage*>(std::as_const(*this).pred()); }
    // The neighbour after, or none; non-const through a non-const object.
    Linkage* suc() { return const_cast<Linkage*>(std::as_const(*this).suc()); }
    // Whether the object is a list head rather than an element.
    virtual bool isHead() const { return false; }

protected:
    // The name becomes the object's address in lower-case hexadecimal.
    Linkage();
    // For a class that gives the object its whole name in its own
    // constructor: the name stays empty until then, and no address text is
    // made only to be replaced.
    struct NameGivenLater {};
    // An object whose name stays empty until its derived class gives it one.
    explicit Linkage(NameGivenLater) {}

    // Replaces the name, after the object has kept whatever its old name is
    // still needed for (see beforeRename).
    void setDisplayName(DisplayName name);
    // The same for a composed name that keeps its text and changes only its
    // number (DisplayName::isComposedFrom): no text is shared anew.
    void setDisplayNumber(double number)
    {
        beforeRename();
        name_.setNumber(number);
    }

private:
    // Called just before the name changes. A link whose list has a content
    // text still to be written keeps its old name for that text here.
    virtual void beforeRename() {}

    DisplayName name_;
    // The raw ring pointers, changed only by the list operations. A link in
    // no list has both set to none; a head always has both set (to itself
    // when its list is empty).
    Linkage* predLink_ = nullptr;
    // The next object in the ring (see predLink_).
    Linkage* sucLink_ = nullptr;

    // A link's list operations move it in its ring.
    friend class Link;
    // A head anchors its ring and walks it.
    friend class Head;
};

// The address text of an object: lower-case hexadecimal without leading zeros.
std::string addressText(const void* object);

} // namespace sim
