#!/usr/bin/python3
"""Runs Mnemosyne 2.9 through its own library, with no display, on one data folder: reads a
JSON object on standard input, {"data_dir", "steps": [{"import": FILE, "format": CLASS,
"extra_tags": "a,b"} or {"export": FILE}]}, does the steps in order and prints what the data
folder then holds as JSON: {"facts": [{"id", "data", "cards": [{"type", "view", "tags",
"grade"}]}], "media": {NAME: {"sha256", "size"}}, "errors", "information", "metadata_shown"}.

Run by mnemosyne_harness.py with HOME set to a folder of its own: Mnemosyne brings in an old
~/.mnemosyne otherwise. Its file formats report their failures through dialogs that script mode
does not have; they are recorded here instead, since its import only prints them and exits 0.
"""

import hashlib
import json
import os
import sys
import warnings

warnings.simplefilter("ignore")

from mnemosyne.script import Mnemosyne, ScriptMainWidget  # noqa: E402

request = json.load(sys.stdin)
# Mnemosyne prints its progress: standard output is kept for the answer.
answer_out, sys.stdout = sys.stdout, sys.stderr
said = {"errors": [], "information": [], "metadata_shown": []}
EXPORT_METADATA = {"card_set_name": "oracle", "author_name": "oracle", "author_email": "",
                   "tags": "", "date": "", "revision": "1", "notes": ""}


def show_export_metadata_dialog(self, metadata=None, read_only=False):
    if metadata is not None:
        said["metadata_shown"].append(metadata)
    return dict(EXPORT_METADATA)


ScriptMainWidget.show_export_metadata_dialog = show_export_metadata_dialog
ScriptMainWidget.show_error = lambda self, message: said["errors"].append(str(message))
ScriptMainWidget.show_information = lambda self, message: said["information"].append(str(message))

mnemosyne = Mnemosyne(request["data_dir"])
try:
    formats = {type(f).__name__: f for f in mnemosyne.component_manager.all("file_format")}
    database = mnemosyne.database()
    for step in request["steps"]:
        if "import" in step:
            formats[step["format"]].do_import(step["import"], step.get("extra_tags", ""))
            # The import does not commit.
            database.save()
        elif "export" in step:
            formats["Mnemosyne2Cards"].do_export(step["export"])
    facts = []
    for (_id,) in database.con.execute("select _id from facts order by _id").fetchall():
        fact = database.fact(_id, is_id_internal=True)
        cards = [{"type": card.card_type.id, "view": card.fact_view.id,
                  "tags": sorted(tag.name for tag in card.tags), "grade": card.grade}
                 for card in database.cards_from_fact(fact)]
        facts.append({"id": fact.id, "data": dict(fact.data), "cards": cards})
    media = {}
    media_dir = database.media_dir()
    for folder, _, names in os.walk(media_dir):
        for name in names:
            full = os.path.join(folder, name)
            with open(full, "rb") as f:
                content = f.read()
            media[os.path.relpath(full, media_dir)] = {"sha256": hashlib.sha256(content).hexdigest(),
                                                       "size": len(content)}
finally:
    mnemosyne.finalise()
json.dump(dict(facts=facts, media=media, **said), answer_out)
