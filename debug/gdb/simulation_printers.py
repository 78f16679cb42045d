"""GDB pretty-printers for the simulation library's lists.

Load them with one line (in ~/.gdbinit, or at the gdb prompt):

    source <prefix>/share/simulation/gdb/simulation_printers.py

Then `print head` shows a head's elements by name, first to last, and
`print *sim::detail::threadContext->set` (in a build with debug information,
on a thread that runs a simulation) shows the sequencing
set's event notices, each with its time. A link, a process or a notice prints as its display name; a notice
also shows the time it is due and its process. The printers read the lists'
fields directly, so they work in a core file and never run the program's
code: a content text that is due but not yet written is shown as such, and
the elements are listed instead.
"""

import decimal
import math

import gdb
import gdb.printing

# A head is shown with at most this many elements.
MAX_ELEMENTS = 200


def _std_string(value):
    """The characters of a libstdc++ std::string value."""
    length = int(value["_M_string_length"])
    if length == 0:
        return ""
    return value["_M_dataplus"]["_M_p"].string(length=length)


def _shared_text(shared):
    """The text that a std::shared_ptr<const std::string> holds ('' for none)."""
    pointer = shared["_M_ptr"]
    if int(pointer) == 0:
        return ""
    return _std_string(pointer.dereference())


def time_text(value):
    """A time as the library writes it: 10 significant digits, rounded half
    away from zero, trailing zeros removed but the decimal point kept; fixed
    notation from 0.1 up to 10^10, exponent notation with a three-digit
    exponent otherwise."""
    if math.isnan(value):
        return "nan"
    if math.isinf(value):
        return "-inf" if value < 0 else "inf"
    if value == 0:
        return "0."
    context = decimal.Context(prec=800, rounding=decimal.ROUND_HALF_UP)
    magnitude = decimal.Decimal(abs(value))
    exponent = magnitude.adjusted()
    mantissa = context.quantize(magnitude.scaleb(-exponent, context), decimal.Decimal("1.000000000"))
    if mantissa >= 10:
        mantissa = decimal.Decimal("1.000000000")
        exponent += 1
    digits = str(mantissa).replace(".", "")
    sign = "-" if value < 0 else ""
    if -1 <= exponent < 10:
        if exponent == -1:
            text = "0." + digits
        else:
            before = exponent + 1
            text = digits[:before] + ("." + digits[before:] if before < 10 else "")
        if "." in text:
            text = text.rstrip("0")
        return sign + text
    text = (digits[0] + "." + digits[1:]).rstrip("0")
    return "%s%se%s%03d" % (sign, text, "-" if exponent < 0 else "+", abs(exponent))


# The prefixes of address names, by the value in the address's lowest two
# bits (sim::DisplayName::Prefix).
_ADDRESS_PREFIXES = ("", "Link ", "Head ", "Process ")


def display_name(name):
    """The text of a sim::DisplayName value, as getName() gives it."""
    compose = name["compose_"]
    address = int(name["address_"])
    if address != 0:
        # An address name: the prefix and the address in lower-case hexadecimal.
        text = _ADDRESS_PREFIXES[address & 3] + "%x" % (address & ~3)
    else:
        text = _shared_text(name["text_"])
    if int(compose) == 0:
        return text
    number = float(name["number_"])
    # The library's one composed name is the event notice's.
    if "writeNoticeName" in str(compose):
        return "Event at %s on %s" % (time_text(number), text)
    return "<composed from %r and %r>" % (number, text)


def _linkage_type(value_type):
    """Whether a type is sim::Linkage or derives from it."""
    value_type = value_type.strip_typedefs()
    if value_type.code != gdb.TYPE_CODE_STRUCT:
        return False
    if value_type.tag == "sim::Linkage":
        return True
    return any(field.is_base_class and _linkage_type(field.type) for field in value_type.fields())


def _as_linkage(value):
    return value.cast(gdb.lookup_type("sim::Linkage"))


def _name_of(value):
    return display_name(_as_linkage(value)["name_"])


def _most_derived(pointer):
    """The object a Linkage pointer points to, as its most derived type."""
    try:
        return pointer.cast(pointer.dynamic_type).dereference()
    except gdb.error:
        return pointer.dereference()


def _is_notice(value):
    return any(base == "sim::EventNotice" for base in _bases(value.type))


def _bases(value_type):
    value_type = value_type.strip_typedefs()
    yield value_type.tag
    for field in value_type.fields():
        if field.is_base_class:
            yield from _bases(field.type)


def _quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def _element_text(element):
    """How an element of a list is shown: its name, and for a notice its time
    and its process's name now."""
    name = _quoted(_name_of(element))
    if _is_notice(element):
        notice = element.cast(gdb.lookup_type("sim::EventNotice"))
        process = notice["proc_"]
        who = "none" if int(process) == 0 else _quoted(_name_of(process.dereference()))
        return "%s (time %s, process %s)" % (name, time_text(float(notice["evtime_"])), who)
    return name


def _process_state(process):
    """A process: terminated, idle, or scheduled at its notice's time."""
    if bool(process["terminated_"]):
        return "terminated"
    notice = process["notice_"]
    if int(notice) == 0:
        return "idle"
    return "scheduled at " + time_text(float(notice.dereference()["evtime_"]))


class HeadPrinter:
    """A head: its name, its number of elements, then each element."""

    def __init__(self, value):
        self.value = value

    def _elements(self):
        head = _as_linkage(self.value)
        address = int(head.address)
        node = head["sucLink_"]
        count = 0
        while int(node) != 0 and int(node) != address and count < MAX_ELEMENTS:
            yield _most_derived(node)
            node = node.dereference()["sucLink_"]
            count += 1

    def to_string(self):
        head = self.value.cast(gdb.lookup_type("sim::Head"))
        elements = list(self._elements())
        state = ""
        if not bool(head["trackContent_"]):
            state = ", content tracking off"
        elif bool(head["contentPending_"]):
            state = ", content text due at the next read"
        more = "+" if len(elements) == MAX_ELEMENTS else ""
        return "%s: %d%s element%s%s" % (_quoted(_name_of(self.value)), len(elements), more,
                                         "" if len(elements) == 1 else "s", state)

    def children(self):
        for index, element in enumerate(self._elements()):
            yield "[%d]" % index, _element_text(element)

    def display_hint(self):
        return "array"


class LinkPrinter:
    """A link, a process or a notice: its display name, where it is, and for a
    process whether it is scheduled."""

    def __init__(self, value):
        self.value = value

    def to_string(self):
        text = _element_text(self.value)
        link = self.value.cast(gdb.lookup_type("sim::Link"))
        owner = link["owner_"]
        where = "in no list" if int(owner) == 0 else "in " + _quoted(_name_of(owner.dereference()))
        if any(base == "sim::Process" for base in _bases(self.value.type)):
            where += ", " + _process_state(self.value.cast(gdb.lookup_type("sim::Process")))
        return "%s, %s" % (text, where)


class DisplayNamePrinter:
    def __init__(self, value):
        self.value = value

    def to_string(self):
        return repr(display_name(self.value))


def _lookup(value):
    value_type = value.type.strip_typedefs()
    if value_type.code != gdb.TYPE_CODE_STRUCT or value_type.tag is None:
        return None
    if value_type.tag == "sim::DisplayName":
        return DisplayNamePrinter(value)
    if not _linkage_type(value_type):
        return None
    if any(base == "sim::Head" for base in _bases(value_type)):
        return HeadPrinter(value)
    if any(base == "sim::Link" for base in _bases(value_type)):
        return LinkPrinter(value)
    return None


def register(objfile=None):
    """Adds the printers to objfile, or to every program gdb debugs."""
    gdb.printing.register_pretty_printer(objfile, _lookup, replace=True)


# gdb.printing accepts a plain lookup function; give it the name that
# `info pretty-printer` lists.
_lookup.name = "simulation"
_lookup.enabled = True
register()
