# Removes headers and footers of Word 97-2003 documents through LibreOffice headless.
# Started by the header/footer component under the interpreter that has the uno module.
# It starts one office process, then reads requests from standard input, one JSON object a
# line ({"source": ..., "output": ...}), and answers each with one JSON line
# ({"ok": true|false, "error": ...}). End of input (the caller finished or died) ends the
# office and this script.
import ctypes
import json
import os
import signal
import subprocess
import sys
import time

import uno
from com.sun.star.beans import PropertyValue

PR_SET_PDEATHSIG = 1
OLE_SIGNATURE = b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"
WORD97_FILTER = "MS Word 97"
RESTART_EXIT_CODE = 81


def die_with_parent():
    libc = ctypes.CDLL("libc.so.6", use_errno=True)
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


class Office:
    def __init__(self, soffice, profile_url, pipe_name):
        self.soffice = soffice
        self.profile_url = profile_url
        self.pipe_name = pipe_name
        self.process = None
        self.desktop = None

    def start(self, timeout=90.0):
        args = [self.soffice, "-env:UserInstallation=" + self.profile_url, "--headless",
                "--invisible", "--nologo", "--norestore", "--nodefault", "--nolockcheck",
                "--nofirststartwizard",
                "--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe_name]
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.monotonic() + timeout
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        preexec_fn=die_with_parent, start_new_session=True)
        while time.monotonic() < deadline:
            code = self.process.poll()
            if code is not None:
                # A fresh profile can make the office restart itself once.
                if code != RESTART_EXIT_CODE:
                    raise RuntimeError("office ended with status %d" % code)
                self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL,
                                                stdout=subprocess.DEVNULL,
                                                stderr=subprocess.DEVNULL,
                                                preexec_fn=die_with_parent,
                                                start_new_session=True)
            try:
                context = resolver.resolve(
                    "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe_name)
                self.desktop = context.ServiceManager.createInstanceWithContext(
                    "com.sun.star.frame.Desktop", context)
                return
            except Exception:
                time.sleep(0.1)
        raise RuntimeError("office did not answer")

    def alive(self):
        return self.process is not None and self.process.poll() is None

    def stop(self):
        if self.desktop is not None and self.alive():
            try:
                self.desktop.terminate()
            except Exception:
                pass
        if self.process is not None:
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        self.desktop = None
        self.process = None

    def strip(self, source, output):
        with open(source, "rb") as f:
            if f.read(8) != OLE_SIGNATURE:
                return "not a Word 97-2003 document"
        if not self.alive():
            self.start()
        # Read-only loading leaves no lock file beside the original and never touches it.
        args = (prop("Hidden", True), prop("ReadOnly", True), prop("MacroExecutionMode", 0),
                prop("UpdateDocMode", 0), prop("Silent", True))
        try:
            doc = self.desktop.loadComponentFromURL(uno.systemPathToFileUrl(source), "_blank",
                                                    0, args)
        except Exception as error:
            if not self.alive():
                self.stop()
            return "cannot open: %s" % error
        if doc is None:
            return "cannot open"
        try:
            filter_name = ""
            for arg in doc.getArgs():
                if arg.Name == "FilterName":
                    filter_name = arg.Value
            if filter_name != WORD97_FILTER or not hasattr(doc, "getText"):
                return "not a Word 97-2003 document (%s)" % filter_name
            styles = doc.getStyleFamilies().getByName("PageStyles")
            for name in styles.getElementNames():
                style = styles.getByName(name)
                if style.HeaderIsOn:
                    style.HeaderIsOn = False
                if style.FooterIsOn:
                    style.FooterIsOn = False
            doc.storeToURL(uno.systemPathToFileUrl(output),
                           (prop("FilterName", WORD97_FILTER), prop("Overwrite", True)))
            return None
        except Exception as error:
            return "cannot save: %s" % error
        finally:
            try:
                doc.close(True)
            except Exception:
                pass


def reply(**fields):
    sys.stdout.write(json.dumps(fields) + "\n")
    sys.stdout.flush()


def main():
    die_with_parent()
    if len(sys.argv) != 4:
        reply(ready=False, error="usage: soffice profile-url pipe-name")
        return 2
    office = Office(sys.argv[1], sys.argv[2], sys.argv[3])
    try:
        office.start()
    except Exception as error:
        office.stop()
        reply(ready=False, error=str(error))
        return 1
    reply(ready=True)
    try:
        for line in sys.stdin:
            try:
                request = json.loads(line)
                error = office.strip(request["source"], request["output"])
            except Exception as failure:
                error = str(failure)
            reply(ok=error is None, error=error or "")
    finally:
        office.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
