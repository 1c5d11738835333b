"""The layers of the pages (web/src), bottom to top, read by check_page_layers.py.

A folder imports its own layer's peers and every layer below it, never one above. In a layer marked
"apart" (the editor's panels) no folder imports another: a piece two of them need moves down into
the workspace or the shared model. A layer marked "surface" (the assistant's editor surface) sits
above the panels but imports none of them: it calls the workspace's commands. A folder of web/src/editor is placed by its own name; the editor
page itself is web/src/editor's own files.
"""

LAYERS = [
    ("assets", ["styles", "locales"], "peers"),
    ("the core bridge", ["core"], "peers"),
    ("the project model", ["project/model"], "peers"),
    ("preferences", ["prefs"], "peers"),
    ("the page kit", ["i18n", "theme", "ui"], "peers"),
    # The zoom framing miniature, under both the editor's inspector and the recorder's camera framing.
    ("the framing control", ["framing"], "peers"),
    # What the recorder's windows share: the setting controls and the settings card's section names.
    ("the recorder's kit", ["recorderKit"], "peers"),
    ("the project store, packages and files", ["project"], "peers"),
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
    # Follows the workspace's playhead; the panels that play a source (the preview, the inspector's
    # meter and keying, the media cards, the footage review, the original clip) share it.
    ("the preview's playback engine", ["editor/playback"], "peers"),
    # The composed picture at a playhead, which the preview, the zoom still and the captions'
    # sample draw.
    ("the preview's stage", ["editor/stage"], "peers"),
    ("the panels' shared widgets", ["editor/kit"], "peers"),
    ("the dialogs and views the panels open",
     ["editor/ai_text", "editor/original_clip", "editor/transcription"], "peers"),
    ("panels",
     ["editor/captions", "editor/elements", "editor/footage_review",
      "editor/inspector", "editor/media_pool", "editor/preview",
      "editor/silence", "editor/text", "editor/timeline", "editor/transcript_panel",
      "editor/transitions"],
     "apart"),
    ("the assistant's editor surface", ["editor/agent"], "surface"),
    ("the editor's layout", ["editor/layout"], "peers"),
    ("the editor page", ["editor"], "peers"),
    # The pages that start a window.
    ("the home page", ["home"], "peers"),
    ("the window entries", ["entries"], "peers"),
]
