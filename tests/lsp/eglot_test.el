;;; Emacs's eglot (Debian 12: emacs-nox and elpa-eglot 1.9) on murv-lsp, in
;;; batch mode: opens the README's example library and program text, changes
;;; the library without saving it, and checks a diagnostic, a definition and
;;; a hover. Run by tests/lsp_eglot_test.sh, with MURV_LSP and MURV_DIR set.
(dolist (folder (directory-files "/usr/share/emacs/site-lisp/elpa" t "^[a-z]"))
  (add-to-list 'load-path folder))
(require 'eglot)
(define-derived-mode murv-mode prog-mode "murv")
(add-to-list 'auto-mode-alist '("\\.murv\\'" . murv-mode))
(add-to-list 'eglot-server-programs `((murv-mode c-mode c++-mode) . (,(getenv "MURV_LSP"))))
(setq eglot-sync-connect t)
(defvar murv-failures nil)
(defun murv-check (holds what) (unless holds (push what murv-failures)))
(defun murv-wait-for (seconds holds)
  "Reads the server's output until HOLDS returns non-nil, or SECONDS pass."
  (let ((deadline (+ (float-time) seconds)) (value nil))
    (while (and (not (setq value (funcall holds))) (< (float-time) deadline))
      (accept-process-output nil 0.1))
    value))

(let ((dir (getenv "MURV_DIR")))
  (find-file (expand-file-name "mathlib.murv" dir))
  (call-interactively #'eglot)
  (find-file (expand-file-name "program.c" dir))
  (murv-check (eglot-managed-p) "program.c is not managed by the server")
  ;; An unsaved second block providing max, which program.c selects. Batch
  ;; mode has no idle time, when eglot sends changes and flymake asks.
  (with-current-buffer "mathlib.murv"
    (goto-char (point-max))
    (insert "%max\nstatic long max2;\n")
    (eglot--signal-textDocument/didChange)
    (flymake-start))
  ;; However long a loaded machine takes: flymake asked again until the
  ;; diagnostic is there, or half a minute has passed.
  (let* ((texts nil)
         (found (murv-wait-for
                 30 (lambda ()
                      (with-current-buffer "mathlib.murv"
                        (flymake-start)
                        (setq texts (mapcar #'flymake-diagnostic-text (flymake-diagnostics)))
                        (seq-some (lambda (text) (string-match-p "\\[duplicate-name\\].*(with program\\.c)" text))
                                  texts))))))
    (murv-check found (format "no duplicate-name diagnostic: %S" texts)))
  (with-current-buffer "program.c"
    (goto-char (point-min))
    (search-forward "max(values")
    (backward-char 8)
    (let ((lines (mapcar (lambda (item) (xref-location-line (xref-item-location item)))
                         (xref-backend-definitions 'eglot (thing-at-point 'symbol)))))
      (murv-check (equal lines '(8)) (format "definition on lines %S" lines)))
    (let* ((hover (jsonrpc-request (eglot-current-server) :textDocument/hover (eglot--TextDocumentPositionParams)))
           (text (plist-get (plist-get hover :contents) :value)))
      (murv-check (and text (string-match-p "%min max" text) (string-match-p "selected by 'max'" text))
                  (format "hover %S" text)))))
(if murv-failures
    (progn (princ (format "eglot test: %s\n" (mapconcat #'identity murv-failures "; ")) #'external-debugging-output)
           (kill-emacs 1))
  (princ "eglot test: a diagnostic, a definition and a hover\n")
  (kill-emacs 0))
