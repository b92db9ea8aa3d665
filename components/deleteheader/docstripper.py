# Removes headers and footers of Word 97-2003 and HTML documents through LibreOffice
# headless. Started by the header/footer component under the interpreter that has the uno
# module, as the leader of its own process group (the office joins that group, so one kill
# ends both). The office listens on the pipe named in DELETEHEADER_PIPE, a random name that
# the component wrote into the private profile and that appears on no command line.
#
# Requests come on standard input, one JSON object a line:
#   {"source": ..., "output": ..., "kind": "doc" | "html"}
# and each gets one JSON line back:
#   {"result": "stripped" | "unchanged" | "failed", "error": ...}
# "unchanged": the document has no header or footer with any content; output is not written.
# "stripped": output holds the document without them, checked against the original: the
# same body and footnote text, and no more pages. Errors: "encrypted", "open", "format",
# "layout", "save", "remains" (something could not be removed), "crashed" (the office is
# gone; this helper ends too), "gone" (the office had died before the request came; the
# document was not touched and this helper ends).
#
# Headers and footers are emptied rather than switched off: a Word page keeps its top
# margin whether or not a header fills it, while switching one off here gives its room to
# the body and moves every line (a 9-page paper came back with 8). Whatever cannot be
# emptied is switched off, with its room added to the page margin.
import ctypes
import json
import os
import signal
import subprocess
import sys
import time

import uno
import unohelper
from com.sun.star.beans import PropertyValue
from com.sun.star.task import XInteractionHandler

PR_SET_PDEATHSIG = 1
RESTART_EXIT_CODE = 81
FILTERS = {"doc": "MS Word 97", "html": "HTML (StarWriter)"}
HEADER_TEXTS = ("HeaderText", "HeaderTextLeft", "HeaderTextRight", "HeaderTextFirst")
FOOTER_TEXTS = ("FooterText", "FooterTextLeft", "FooterTextRight", "FooterTextFirst")


def die_with_parent():
    libc = ctypes.CDLL("libc.so.6", use_errno=True)
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


class Refuser(unohelper.Base, XInteractionHandler):
    """Answers every question of the office with "abort" and notes a password request."""

    def __init__(self):
        self.password_asked = False

    def handle(self, request):
        question = request.getRequest()
        if "Password" in (getattr(question, "typeName", "") or type(question).__name__):
            self.password_asked = True
        name = uno.getTypeByName("com.sun.star.task.XInteractionAbort")
        for continuation in request.getContinuations():
            if continuation.queryInterface(name):
                continuation.select()
                return


class Failure(Exception):
    pass


class Office:
    def __init__(self, soffice, profile_url, pipe_name):
        self.soffice = soffice
        self.profile_url = profile_url
        self.pipe_name = pipe_name
        self.process = None
        self.desktop = None

    def launch(self):
        args = [self.soffice, "-env:UserInstallation=" + self.profile_url, "--headless",
                "--invisible", "--nologo", "--norestore", "--nodefault", "--nolockcheck",
                "--nofirststartwizard"]
        return subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)

    def start(self, timeout=120.0):
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.monotonic() + timeout
        self.process = self.launch()
        while time.monotonic() < deadline:
            code = self.process.poll()
            if code is not None:
                # A fresh profile makes the office restart itself once.
                if code != RESTART_EXIT_CODE:
                    raise RuntimeError("office ended with status %d" % code)
                self.process = self.launch()
            try:
                context = resolver.resolve(
                    "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe_name)
                self.desktop = context.ServiceManager.createInstanceWithContext(
                    "com.sun.star.frame.Desktop", context)
                return
            except Exception:
                time.sleep(0.2)
        raise RuntimeError("office did not answer")

    def alive(self):
        if self.process is None or self.process.poll() is not None:
            return False
        try:
            self.desktop.getComponents()
            return True
        except Exception:
            return False

    def stop(self):
        if self.desktop is not None:
            try:
                self.desktop.terminate()
            except Exception:
                pass
        if self.process is not None:
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.desktop = None
        self.process = None

    def load(self, path, filter_name, refuser):
        args = [prop("Hidden", True), prop("ReadOnly", True), prop("MacroExecutionMode", 0),
                prop("UpdateDocMode", 0), prop("InteractionHandler", refuser)]
        if filter_name:
            args.append(prop("FilterName", filter_name))
        try:
            doc = self.desktop.loadComponentFromURL(uno.systemPathToFileUrl(path), "_blank", 0,
                                                    tuple(args))
        except Exception:
            doc = None
        if doc is None:
            raise Failure("encrypted" if refuser.password_asked else "open")
        return doc

    def strip(self, source, output, kind):
        refuser = Refuser()
        wanted = FILTERS[kind]
        doc = self.load(source, wanted if kind == "html" else None, refuser)
        try:
            if not hasattr(doc, "getText") or filter_of(doc) != wanted:
                raise Failure("format")
            styles = [s for s in page_styles(doc) if has_header_or_footer(s)]
            if not styles:
                return "unchanged"
            body, pages = text_of(doc), page_count(doc)
            for style in styles:
                empty_headers_and_footers(style)
                if has_header_or_footer(style):
                    switch_off_keeping_margins(style)
            try:
                doc.storeToURL(uno.systemPathToFileUrl(output),
                               (prop("FilterName", wanted), prop("Overwrite", True)))
            except Exception:
                raise Failure("save")
        finally:
            close(doc)
        result = self.load(output, wanted if kind == "html" else None, Refuser())
        try:
            if any(has_header_or_footer(style) for style in page_styles(result)):
                raise Failure("remains")
            if text_of(result) != body or page_count(result) > pages:
                raise Failure("layout")
        finally:
            close(result)
        return "stripped"


def close(doc):
    try:
        doc.close(True)
    except Exception:
        pass


def filter_of(doc):
    for arg in doc.getArgs():
        if arg.Name == "FilterName":
            return arg.Value
    return ""


def page_styles(doc):
    family = doc.getStyleFamilies().getByName("PageStyles")
    return [family.getByName(name) for name in family.getElementNames()]


def has_content(text):
    """True when a header or footer text holds anything: text, a field, a table, a picture."""
    if text is None:
        return False
    if text.getString().strip():
        return True
    paragraphs = text.createEnumeration()
    while paragraphs.hasMoreElements():
        element = paragraphs.nextElement()
        if element.supportsService("com.sun.star.text.TextTable"):
            return True
        if element.createContentEnumeration("com.sun.star.text.TextContent").hasMoreElements():
            return True
        portions = element.createEnumeration()
        while portions.hasMoreElements():
            if portions.nextElement().TextPortionType not in ("Text", "SoftPageBreak"):
                return True
    return False


def header_and_footer_texts(style):
    """The texts of the headers and footers that the page style has switched on."""
    for switch, names in (("HeaderIsOn", HEADER_TEXTS), ("FooterIsOn", FOOTER_TEXTS)):
        if not getattr(style, switch):
            continue
        for name in names:
            try:
                text = style.getPropertyValue(name)
            except Exception:
                continue
            if text is not None:
                yield text


def has_header_or_footer(style):
    return any(has_content(text) for text in header_and_footer_texts(style))


def empty_headers_and_footers(style):
    for text in header_and_footer_texts(style):
        text.setString("")


def switch_off_keeping_margins(style):
    if style.HeaderIsOn:
        top = style.TopMargin + style.HeaderHeight
        style.HeaderIsOn = False
        style.TopMargin = top
    if style.FooterIsOn:
        bottom = style.BottomMargin + style.FooterHeight
        style.FooterIsOn = False
        style.BottomMargin = bottom


def text_of(doc):
    parts = [doc.getText().getString()]
    notes = doc.getFootnotes()
    for i in range(notes.getCount()):
        parts.append(notes.getByIndex(i).getString())
    return "\n".join(parts)


def page_count(doc):
    return doc.getCurrentController().getPropertyValue("PageCount")


def reply(**fields):
    sys.stdout.write(json.dumps(fields) + "\n")
    sys.stdout.flush()


def main():
    die_with_parent()
    if len(sys.argv) != 3 or not os.environ.get("DELETEHEADER_PIPE"):
        reply(ready=False, error="usage: soffice profile-url, pipe name in DELETEHEADER_PIPE")
        return 2
    office = Office(sys.argv[1], sys.argv[2], os.environ["DELETEHEADER_PIPE"])
    try:
        office.start()
    except Exception as error:
        office.stop()
        reply(ready=False, error=str(error))
        return 1
    reply(ready=True)
    try:
        for line in sys.stdin:
            # An office that died since the last document must not fail the next one.
            if not office.alive():
                reply(result="failed", error="gone")
                return 1
            try:
                request = json.loads(line)
                result = office.strip(request["source"], request["output"], request["kind"])
                reply(result=result, error="")
            except Failure as failure:
                if not office.alive():
                    reply(result="failed", error="crashed")
                    return 1
                reply(result="failed", error=str(failure))
            except Exception as error:
                crashed = not office.alive()
                reply(result="failed", error="crashed" if crashed else "open: %s" % error)
                if crashed:
                    return 1
    finally:
        office.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
