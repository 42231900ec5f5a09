"""How the oracle tests run programs: our small test tools, and the reference libraries from npm
through the node scripts beside this file, fed and answered with JSON."""

import json
import os
import shutil
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))


def run(command, text_in=None, timeout=300):
    done = subprocess.run(command, input=text_in, capture_output=True, text=True, timeout=timeout, cwd=HERE)
    if done.returncode != 0:
        raise AssertionError("%s exited with %d: %s" % (command[0], done.returncode, done.stderr))
    return done.stdout


def ask(script, package, request, purpose, timeout=300):
    """The answer of node script `script` to `request`; `purpose` says what the tests use the
    npm package `package` for, in the message when node or the package is missing."""
    node = shutil.which("node")
    if node is None:
        raise AssertionError("node is not on PATH: %s with the npm package %s and need Node.js 20 or newer "
                             "and npm (tools/setup.sh says how to get them)" % (purpose, package))
    if not os.path.isdir(os.path.join(HERE, "node_modules", package)):
        raise AssertionError("%s is not installed: run `npm install --no-save` in tests/oracles (tools/test does it)" % package)
    return json.loads(run([node, os.path.join(HERE, script)], json.dumps(request), timeout))
