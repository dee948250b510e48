// The back-end calls the shell hands to its views as small interfaces (rules, table columns, the drawer).
import { invoke } from "../../lib/bridge";
import type { DescriptionFilterGroup, LogFilterGroup } from "../../features/filters";

export const ruleApi = {
  matchDescriptionRules: (groups: DescriptionFilterGroup[]) => invoke("match_description_rules", { groups }),
  matchLogFilter: (groups: LogFilterGroup[]) => invoke("match_log_filter", { groups }),
};

export const tableApi = {
  getTableColumns: () => invoke("get_table_columns"),
  saveTableColumns: (configJson: string) => invoke("save_table_columns", { configJson }),
};

export const drawerApi = {
  getCacheDetail: (gcCode: string) => invoke("get_cache_detail", { gcCode }),
  getWaypoints: (parentGcCode: string) => invoke("get_waypoints", { parentGcCode }),
  getCacheAttributes: (gcCode: string) => invoke("get_cache_attributes", { gcCode }),
  getCacheLogs: (gcCode: string) => invoke("get_cache_logs", { gcCode }),
};
