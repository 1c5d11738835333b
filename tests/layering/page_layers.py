"""The layers of the pages (web/src), bottom to top, read by check_page_layers.py.

A folder imports its own layer's peers and every layer below it, never one above. In a layer marked
"apart" (the editor's panels) no folder imports another: a piece two of them need moves down into
the workspace or the shared model. A folder of web/src/editor is placed by its own name; the editor
page itself is web/src/editor's own files.
"""

LAYERS = [
    ("assets", ["styles", "locales"], "peers"),
    ("the core bridge", ["core"], "peers"),
    ("preferences", ["prefs"], "peers"),
    ("the page kit", ["i18n", "theme", "ui"], "peers"),
    ("the project model and store", ["project"], "peers"),
    ("media", ["media"], "peers"),
    ("the shell frame", ["shell"], "peers"),
    ("the application's features",
     ["usageStats", "updater", "transcription", "recording", "recorderSettings", "recorderWindows"],
     "peers"),
    ("the assistant link", ["assistant"], "peers"),
    # The editor, bottom to top.
    ("the editor's model", ["editor/clip_ops", "editor/transcript"], "peers"),
    ("the editor's render builders", ["editor/render"], "peers"),
    ("the editor's jobs",
     ["editor/export", "editor/audio_enhance", "editor/background_removal", "editor/green_screen"],
     "peers"),
    ("the workspace", ["editor/workspace"], "peers"),
    ("the panels' shared widgets", ["editor/kit"], "peers"),
    ("the dialogs and views the panels open",
     ["editor/ai_text", "editor/original_clip", "editor/transcription"], "peers"),
    ("panels",
     ["editor/captions", "editor/elements", "editor/footage_review",
      "editor/inspector", "editor/media_pool", "editor/preview",
      "editor/silence", "editor/text", "editor/timeline", "editor/transcript_panel",
      "editor/transitions"],
     "apart"),
    ("the assistant's editor surface", ["editor/agent"], "peers"),
    ("the editor's layout", ["editor/layout"], "peers"),
    ("the editor page", ["editor"], "peers"),
    # The pages that start a window.
    ("the home page", ["home"], "peers"),
    ("the window entries", ["entries"], "peers"),
]

# Imports that still run against the table, each to be moved down and then taken off this list:
# (importing file, imported file), both inside web/src.
STILL_TO_MOVE = []
