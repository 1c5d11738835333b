// The export/import dialog of project packages: the package kind with its estimated size and missing
// files, the transfer's progress, and its error.

import '../styles/dialogs.css';
import './packageDialog.css';
import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { lastComponent } from '../project/model/paths';
import type { PackageDialogState, PackageKind } from '../project/packages/packages';
import { Modal, useCloseOnAgentStart, useFocusOnMount } from '../ui/modal';

const KB = 1024;
const MB = 1_048_576;
const GB = 1_073_741_824;

/** A byte count as KB (whole, at least 1), MB or GB (one decimal at most) in the language's numbers. */
export function formatPackageSize(bytes: number, language: string): string {
  const number = (value: number, digits: number) =>
    new Intl.NumberFormat(language, { maximumFractionDigits: digits }).format(value);
  if (bytes < MB) return `${number(Math.max(1, Math.ceil(bytes / KB)), 0)} KB`;
  if (bytes < GB) return `${number(bytes / MB, 1)} MB`;
  return `${number(bytes / GB, 1)} GB`;
}

export interface ProjectPackageDialogProps extends Omit<PackageDialogState, 'mode'> {
  mode: 'export' | 'import';
  onKind(kind: PackageKind): void;
  onClose(): void;
  onExport(): void;
}

export function ProjectPackageDialog(props: ProjectPackageDialogProps) {
  const { t, i18n } = useTranslation('projects');
  const { mode, kind, estimate, estimating, busy, progress, error } = props;
  const firstButton = useRef<HTMLButtonElement>(null);
  useFocusOnMount(firstButton);
  useCloseOnAgentStart(props.onClose);

  const exporting = mode === 'export';
  const complete = kind === 'complete';
  const missing = complete ? (estimate?.missing ?? []) : [];
  const fraction = progress && progress.total > 0 ? Math.min(1, progress.done / progress.total) : null;
  const percent =
    fraction === null ? null : new Intl.NumberFormat(i18n.language).format(Math.floor(fraction * 100));
  const title = t(exporting ? 'package.exportTitle' : 'package.importTitle');

  const size = estimating
    ? t('package.calculating')
    : estimate
      ? t('package.estimatedSize', { size: formatPackageSize(estimate.total, i18n.language) })
      : t('package.sizeUnavailable');

  const errorText =
    error?.kind === 'projectNotFound'
      ? t('packageErrors.openProject')
      : error?.kind === 'estimate'
        ? t('packageErrors.estimateFailed', { error: error.detail })
        : error
          ? t('packageErrors.operationFailed', { error: error.detail })
          : null;

  const option = (value: PackageKind, label: string, description: string) => (
    <label className="lq-package-option">
      <input type="radio" name="lq-package-kind" value={value} checked={kind === value} onChange={() => props.onKind(value)} />
      <span>
        <strong>{label}</strong>
        <span className="lq-package-description">{description}</span>
      </span>
    </label>
  );

  return (
    <Modal onClose={props.onClose} ariaLabel={title} className="lq-project-dialog lq-project-package-dialog">
      <header className="lq-dialog-header">
        <div>
          <h2>{title}</h2>
          <p>{t(exporting ? 'package.exportDescription' : 'package.importDescription')}</p>
        </div>
      </header>
      <div className="lq-package-body">
        {exporting && (
          <fieldset className="lq-package-kinds" disabled={busy}>
            <legend>{t('package.includeMedia')}</legend>
            {option('complete', t('package.complete'), t('package.completeDescription'))}
            {option('project-only', t('package.projectOnly'), t('package.projectOnlyDescription'))}
          </fieldset>
        )}
        {exporting && complete && <p className="lq-package-size">{size}</p>}
        {missing.length > 0 && (
          <div role="alert" className="lq-package-missing">
            <p>{t('package.missingFiles')}</p>
            <ul>
              {missing.map((item) => (
                <li key={item}>{lastComponent(item)}</li>
              ))}
            </ul>
          </div>
        )}
        {busy && (
          <div className="lq-package-progress">
            <p role="status" aria-live="polite">
              {t(exporting ? 'package.saving' : 'package.importing')}
              {percent !== null && ` ${t('package.progress', { progress: percent })}`}
            </p>
            <progress max={1} value={fraction ?? undefined} aria-label={t('package.progressLabel')} />
          </div>
        )}
        {errorText && (
          <p role="alert" className="lq-danger-text">
            {errorText}
          </p>
        )}
      </div>
      <footer className="lq-dialog-footer">
        <button ref={firstButton} type="button" onClick={props.onClose}>
          {t(busy ? 'package.cancelTransfer' : 'package.cancel')}
        </button>
        {exporting && (
          <button
            type="button"
            className="lq-primary"
            onClick={props.onExport}
            disabled={busy || (complete && (estimating || !estimate || missing.length > 0))}
          >
            {title}
          </button>
        )}
      </footer>
    </Modal>
  );
}
