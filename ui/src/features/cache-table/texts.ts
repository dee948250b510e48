// The dictionary entries the cache table shows; header and menu labels are looked up by column key.
type N = (n: number) => string;

export interface TableTexts {
  statusFound: string;
  statusArchived: string;
  statusActive: string;
  statusDisabled: string;
  userFlagRemoveTooltip: string;
  userFlagSetTooltip: string;
  wpTooltip: N;
  colFavTitle: string;
  colCorrTitle: string;
  corrCoordsOrigLabel: string;
  colDistanceNoHomeHint: string;
  elevationUnitFull: string;
  copyCoordsTooltip: string;
  logAmpelTooltipHeader: string;
  logAmpelDnfStreakNote: N;
  logAmpelNeedsMaintNote: string;
  checkboxSelectAllTitle: string;
  checkboxDeselectAllTitle: string;
  colMenuTitle: string;
  colMoveLeft: string;
  colMoveRight: string;
  colMenuResetDefaults: string;
  noMatches: string;
  transferStageLoading: string;
  [columnLabel: string]: unknown;
}

export function label(t: TableTexts, key: string): string {
  const v = t[key];
  return typeof v === "string" ? v : key;
}
